#!/bin/sh
# Cross-builds the Windows console programs into build-win/: sorvane.exe
# (the plugin), corvala.exe (the stand-in host), the unit tests and the
# test plugin, linked statically, so that they need no DLL beyond the
# system's own; then the zip for Windows users (build-win/sorvane-*.zip).
# Installs what is missing (scripts/install-deps.sh --windows) and
# cross-builds the dependencies Debian has no mingw package of
# (scripts/cross-deps.sh, cached under the home directory). When the Linux
# plugin is built too (build/bin/sorvane), checks under Wine that the
# plugin's metadata is byte for byte the Linux build's.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
deps=$(scripts/cross-deps.sh | tail -n 1)

. scripts/lib/ccache.sh
# shellcheck disable=SC2086
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $compiler_launcher \
  -DSORVANE_WIN_DEPS="$deps" -DSORVANE_WERROR=ON >/dev/null
cmake --build build-win
(cd build-win && cpack -G ZIP >/dev/null)
echo "build-windows: $(ls build-win/sorvane-*-windows-x86_64.zip)"

. scripts/lib/wine.sh
if [ -x build/bin/sorvane ]; then
  wine_run build-win/bin/sorvane.exe SendMetadata >build-win/metadata.windows 2>/dev/null
  build/bin/sorvane SendMetadata >build-win/metadata.linux
  if ! cmp -s build-win/metadata.windows build-win/metadata.linux; then
    echo "build-windows: the metadata of sorvane.exe differs from the Linux build's" >&2
    exit 1
  fi
  echo "build-windows: sorvane.exe answers SendMetadata as the Linux build does"
fi

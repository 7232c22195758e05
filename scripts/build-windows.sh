#!/bin/sh
# Cross-builds the Windows console programs into build-win/: sorvane.exe
# (the plugin) and corvala.exe (the stand-in host), linked statically, so
# that they need no DLL beyond the system's own. Installs what is missing
# (scripts/install-deps.sh --windows), cross-builds the dependencies Debian
# has no mingw package of (scripts/cross-deps.sh, cached), then checks
# under Wine that the plugin's metadata is byte for byte the Linux build's
# when build/bin/sorvane exists.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
deps=$(scripts/cross-deps.sh | tail -n 1)

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DSORVANE_WIN_DEPS="$deps" -DSORVANE_BUILD_TESTS=OFF -DSORVANE_WERROR=ON >/dev/null
cmake --build build-win --target sorvane corvala

wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
if [ -x build/bin/sorvane ]; then
  "$wine" build-win/bin/sorvane.exe SendMetadata >build-win/metadata.windows 2>/dev/null
  build/bin/sorvane SendMetadata >build-win/metadata.linux
  if ! cmp -s build-win/metadata.windows build-win/metadata.linux; then
    echo "build-windows: the metadata of sorvane.exe differs from the Linux build's" >&2
    exit 1
  fi
  echo "build-windows: sorvane.exe answers SendMetadata as the Linux build does"
fi

#!/bin/sh
# Builds simdjson as a static library from Debian's source package of the
# installed libsimdjson-dev, once per version (cached under the home
# directory), and prints where it is: lib/libsimdjson.a, include/simdjson.h.
# The build runs this while configuring; Debian's shared library, which
# would bring the shared C++ runtime into every start of the plugin, is
# what stays when the source package cannot be had.
set -eu

version=$(dpkg-query -W -f='${Version}' libsimdjson-dev)
cache_root="${SORVANE_NATIVE_CACHE:-$HOME/.cache/sorvane-native}"
prefix="$cache_root/simdjson-$(echo "$version" | tr ':~' '__')"
mkdir -p "$cache_root"

# One build at a time; the others wait for it and use it.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/lib/debian-source.sh
. "$(dirname "$0")/lib/debian-source.sh"

echo "native-simdjson: simdjson $version from its source package (static, once)" >&2
apt_private
src=$(source_of simdjson "$version")
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"
# The definitions Debian's shared library gives its users, so that both sides agree.
g++ -O2 -std=c++17 -DNDEBUG -DSIMDJSON_THREADS_ENABLED=1 -fPIC -c "$src/singleheader/simdjson.cpp" \
  -I"$src/singleheader" -o "$work/simdjson.o"
ar rcs "$prefix/lib/libsimdjson.a" "$work/simdjson.o"
cp "$src/singleheader/simdjson.h" "$prefix/include/simdjson.h"
touch "$prefix/.complete"
echo "$prefix"

#!/bin/sh
# Cross-builds for Windows (x86_64-w64-mingw32) what Debian has no mingw
# package of, from Debian's own source packages at the versions this
# machine has installed for the Linux build:
#   - libcurl (static, Schannel for TLS, zlib from libz-mingw-w64-dev);
#   - GoogleTest and GoogleMock, from the sources the googletest package
#     installs under /usr/src/googletest;
#   - the whole cpp-httplib header, which Debian's -dev package splits;
#   - simdjson (static), from its source package's single-file library;
#   - a copy of the nlohmann-json headers alone (its CMake package would
#     add the build machine's /usr/include to the cross build).
# Source packages come through a private apt configuration that adds
# deb-src entries for the machine's own suites; nothing is downloaded from
# anywhere else. The results are cached under ~/.cache/sorvane-win, one
# folder per set of versions, and reused while the versions stay the same.
# Prints the folder (the prefix to build against) on its last line.
set -eu

triple=x86_64-w64-mingw32
cache_root="${SORVANE_WIN_CACHE:-$HOME/.cache/sorvane-win}"

installed() { dpkg-query -W -f='${Version}' "$1"; }
curl_version=$(installed libcurl4-openssl-dev)
gtest_version=$(installed googletest)
httplib_version=$(installed libcpp-httplib-dev)
json_version=$(installed nlohmann-json3-dev)
simdjson_version=$(installed libsimdjson-dev)
key="curl-$curl_version+gtest-$gtest_version+httplib-$httplib_version+json-$json_version+simdjson-$simdjson_version"
prefix="$cache_root/$(echo "$key" | tr ':~' '__')"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)

# A private apt: the machine's suites with deb-src added, its own lists.
# shellcheck source=scripts/lib/debian-source.sh
. "$(dirname "$0")/lib/debian-source.sh"

echo "cross-deps: fetching the source packages" >&2
apt_private
curl_src=$(source_of curl "$curl_version")
httplib_src=$(source_of cpp-httplib "$httplib_version")
simdjson_src=$(source_of simdjson "$simdjson_version")

mkdir -p "$prefix"

echo "cross-deps: libcurl $curl_version (Schannel, static)" >&2
(
  cd "$curl_src"
  ./configure --host=$triple --prefix="$prefix" --enable-static --disable-shared \
    --with-schannel --without-openssl --without-gnutls --without-libpsl --without-libidn2 \
    --without-brotli --without-zstd --without-nghttp2 --without-libssh2 --without-librtmp \
    --with-zlib=/usr/$triple --disable-ldap --disable-ldaps --disable-manual --without-libgsasl \
    CC=$triple-gcc-posix CPPFLAGS="-I/usr/$triple/include" LDFLAGS="-L/usr/$triple/lib" >/dev/null
  make -j"$jobs" -C lib >/dev/null
  make -C lib install >/dev/null
  make -C include install >/dev/null
  # curl-config and libcurl.pc, for the find modules.
  make install-binSCRIPTS install-pkgconfigDATA >/dev/null
)

echo "cross-deps: GoogleTest $gtest_version" >&2
cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work/gtest" >/dev/null
cmake --install "$work/gtest" >/dev/null

echo "cross-deps: cpp-httplib $httplib_version (header)" >&2
mkdir -p "$prefix/include"
cp "$httplib_src/httplib.h" "$prefix/include/httplib.h"

echo "cross-deps: nlohmann-json $json_version (headers)" >&2
cp -r /usr/include/nlohmann "$prefix/include/"

echo "cross-deps: simdjson $simdjson_version (static)" >&2
mkdir -p "$prefix/lib"
$triple-g++-posix -O2 -std=c++17 -DNDEBUG -c "$simdjson_src/singleheader/simdjson.cpp" \
  -I"$simdjson_src/singleheader" -o "$work/simdjson.o"
$triple-ar rcs "$prefix/lib/libsimdjson.a" "$work/simdjson.o"
cp "$simdjson_src/singleheader/simdjson.h" "$prefix/include/simdjson.h"

touch "$prefix/.complete"
echo "$prefix"

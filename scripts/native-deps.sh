#!/bin/sh
# Builds the two libraries the plugin links statically on Linux, from
# Debian's own source packages of the installed versions:
#   - libcurl, lean: HTTP and HTTPS only, TLS through the system's OpenSSL
#     and compression through zlib, both left shared so that the system's
#     security updates still reach the plugin; none of LDAP, RTMP, SSH,
#     IDN, PSL, HTTP/2, brotli, zstd or GSSAPI, whose libraries would cost
#     every start of the plugin a load it never uses;
#   - simdjson, whose shared library would bring the shared C++ runtime
#     into every start.
# The results are cached outside the clone, one folder per pair of
# versions, and reused while the versions stay the same. The build never
# runs this: scripts/install-deps.sh does, and the configure step stops
# when its result is missing.
#
#   native-deps.sh           builds what is missing; prints the folder
#   native-deps.sh --where   prints the folder only, building nothing
set -eu

installed() { dpkg-query -W -f='${Version}' "$1"; }
curl_version=$(installed libcurl4-openssl-dev)
simdjson_version=$(installed libsimdjson-dev)
cache_root="${SORVANE_NATIVE_CACHE:-$HOME/.cache/sorvane-native}"
prefix="$cache_root/$(echo "curl-$curl_version+simdjson-$simdjson_version" | tr ':~' '__')"

if [ "${1:-}" = "--where" ]; then
  echo "$prefix"
  exit 0
fi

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

echo "native-deps: fetching the source packages of curl $curl_version and simdjson $simdjson_version" >&2
apt_private
curl_src=$(source_of curl "$curl_version")
simdjson_src=$(source_of simdjson "$simdjson_version")
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"

# Debian's hardening flags, as its own build of the package has them;
# position-independent, since the programs are.
echo "native-deps: libcurl $curl_version (HTTP and HTTPS, OpenSSL, zlib; static)" >&2
(
  cd "$curl_src"
  ./configure --prefix="$prefix" --enable-static --disable-shared --with-pic \
    --disable-dependency-tracking --enable-threaded-resolver \
    --with-openssl --with-zlib \
    --with-ca-path=/etc/ssl/certs --with-ca-bundle=/etc/ssl/certs/ca-certificates.crt \
    --without-brotli --without-zstd --without-nghttp2 --without-nghttp3 --without-ngtcp2 \
    --without-libssh2 --without-libssh --without-librtmp --without-libidn2 --without-libpsl \
    --without-gssapi --without-libgsasl --disable-ldap --disable-ldaps \
    --disable-ftp --disable-file --disable-dict --disable-gopher --disable-imap --disable-pop3 \
    --disable-smtp --disable-rtsp --disable-telnet --disable-tftp --disable-smb --disable-mqtt \
    --disable-manual \
    CFLAGS="$(dpkg-buildflags --get CFLAGS)" \
    CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" >/dev/null
  make -j"$(nproc)" -C lib >/dev/null
  make -C lib install >/dev/null
  make -C include install >/dev/null
)

echo "native-deps: simdjson $simdjson_version (static)" >&2
# The definitions Debian's shared library gives its users, so that both sides agree.
g++ -O2 -std=c++17 -DNDEBUG -DSIMDJSON_THREADS_ENABLED=1 -fPIC -c "$simdjson_src/singleheader/simdjson.cpp" \
  -I"$simdjson_src/singleheader" -o "$work/simdjson.o"
ar rcs "$prefix/lib/libsimdjson.a" "$work/simdjson.o"
cp "$simdjson_src/singleheader/simdjson.h" "$prefix/include/simdjson.h"

touch "$prefix/.complete"
echo "$prefix"

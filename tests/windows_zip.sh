#!/bin/sh
# The zip for Windows users (scripts/build-windows.sh) holds, in one
# folder, the plugin, its README and the licences of everything the plugin
# holds: COPYRIGHT.txt names each piece of code linked into sorvane.exe,
# and each full text it refers to is in licenses/, as Debian keeps it.
#
#   tests/windows_zip.sh build-win/sorvane-VERSION-windows-x86_64.zip
set -eu
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "windows_zip: $1"
  exit 1
}

top=$(basename "$zip" .zip)
(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
[ "$(ls "$work")" = "$top" ] || fail "the zip does not hold one folder $top: $(ls "$work")"
root="$work/$top"
for file in sorvane.exe README-windows.txt COPYRIGHT.txt; do
  [ -f "$root/$file" ] || fail "missing: $file"
done

# The pieces of sorvane.exe: the project's code, libcurl, zlib, simdjson,
# the JSON library, GCC's C++ runtime and the mingw-w64 runtime with its
# threads.
copyright="$root/COPYRIGHT.txt"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "COPYRIGHT.txt is not a machine-readable copyright file"
for files in "*" "curl/lib/*" "zlib/*" "simdjson/singleheader/simdjson.cpp" "nlohmann-json3/include/nlohmann/*" \
  "gcc/libstdc++-v3/*" "mingw-w64/mingw-w64-crt/*" "mingw-w64/mingw-w64-libraries/winpthreads/*"; do
  grep -qxF "Files: $files" "$copyright" || fail "COPYRIGHT.txt names no code as $files"
done
for license in not-stated curl Zlib Apache-2.0 Expat "GPL-3+ with GCC-exception-3.1" ZPL-2.1; do
  grep -qxF "License: $license" "$copyright" || fail "COPYRIGHT.txt holds no licence $license"
done

# Every full text it refers to is there, as Debian has it; nothing else is.
referred=$(grep -o 'licenses/[A-Za-z0-9.+-]*\.txt' "$copyright" | LC_ALL=C sort -u | tr '\n' ' ')
[ -n "$referred" ] || fail "COPYRIGHT.txt refers to no full text"
held=$(cd "$root" && find licenses -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$held" = "$referred" ] || fail "licenses/ holds $held; COPYRIGHT.txt refers to $referred"
for text in $referred; do
  name=$(basename "$text" .txt)
  cmp -s "$root/$text" "/usr/share/common-licenses/$name" || fail "$text is not Debian's $name"
done
! grep -q '/usr/share/common-licenses' "$copyright" || fail "COPYRIGHT.txt refers to a Debian path"
echo "windows_zip: $(basename "$zip") holds the plugin, its README and the licences of its $(grep -c '^Files: ' "$copyright") pieces of code"

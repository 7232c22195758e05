#!/bin/sh
# Configuring fetches and builds nothing: without the static libraries that
# scripts/install-deps.sh builds, it stops and names that step; and the
# choice of Debian's shared libraries is said, never taken silently.
set -eu
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$1"
  exit 1
}

if SORVANE_NATIVE_CACHE="$work/cache" cmake -S "$source_dir" -B "$work/missing" -G Ninja >"$work/missing.log" 2>&1; then
  fail "configured without the static libraries: $(cat "$work/missing.log")"
fi
grep -q "scripts/install-deps.sh" "$work/missing.log" || fail "the error does not name the step: $(cat "$work/missing.log")"
[ ! -e "$work/cache" ] || fail "configuring wrote into the libraries' cache: $(ls -R "$work/cache")"

SORVANE_NATIVE_CACHE="$work/cache" cmake -S "$source_dir" -B "$work/system" -G Ninja -DSORVANE_SYSTEM_LIBS=ON \
  >"$work/system.log" 2>&1 || fail "configuring with Debian's libraries failed: $(cat "$work/system.log")"
grep -q "linking Debian's shared libcurl and simdjson" "$work/system.log" ||
  fail "the choice of Debian's libraries is not said: $(cat "$work/system.log")"
echo "configuring stops without the libraries and says when it takes Debian's"

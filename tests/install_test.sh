#!/bin/sh
# Installs the build under a temporary prefix and packs its packages:
# `sorvane` holds the plugin alone, `sorvane-tools` the stand-in host as
# sorvane-host and the simulator, each with its copyright file, changelog
# and manual pages; the debug symbols of their stripped programs are in
# sorvane-dbgsym and sorvane-tools-dbgsym. Nothing may install a
# `corvala`, which would take the place of the real host CLI. The
# installed host, and the host unpacked from the packages, must find the
# plugin beside them. lintian may report no error and no warning on any of
# the four packages.
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$1"
  exit 1
}

command -v lintian >/dev/null || fail "lintian is not installed: scripts/install-deps.sh installs it"
configured() { grep -q "^$1" "$build/CMakeCache.txt"; }
static_curl=true
configured 'SORVANE_SYSTEM_LIBS:BOOL=ON' && static_curl=false
overrides=""
[ "$static_curl" = true ] && overrides="share/lintian/overrides/sorvane"

# finds_plugin DIR WHAT: the sorvane-host in DIR lists the plugin's commands.
finds_plugin() {
  HOME="$work" "$1/sorvane-host" help sorvane | grep -q "^create$" ||
    fail "the host does not find the plugin ($2)"
}

# sorted WORDS...: the words in byte order, on one line.
sorted() { printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' '; }

# Every component.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for program in sorvane sorvane-host sorvane-sim; do
  [ -x "$work/prefix/bin/$program" ] || fail "not installed: bin/$program"
done
[ ! -e "$work/prefix/bin/corvala" ] || fail "installed: bin/corvala"
finds_plugin "$work/prefix/bin" "installed under a prefix"

# One component at a time: each holds exactly its programs and their papers.
# shellcheck disable=SC2086
plugin_files=$(sorted bin/sorvane share/doc/sorvane/changelog.gz share/doc/sorvane/copyright \
  share/man/man1/sorvane.1.gz $overrides)
tools_files=$(sorted bin/sorvane-host bin/sorvane-sim share/doc/sorvane-tools/changelog.gz \
  share/doc/sorvane-tools/copyright share/man/man1/sorvane-host.1.gz share/man/man1/sorvane-sim.1.gz)
for row in "plugin:$plugin_files" "tools:$tools_files"; do
  component=${row%%:*}
  cmake --install "$build" --prefix "$work/$component" --component "$component" >/dev/null
  found=$(cd "$work/$component" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
  [ "$found" = "${row#*:}" ] || fail "component $component installs: $found"
done

# packed PACKAGE FILES DEPENDS...: the package file of PACKAGE holds exactly
# FILES (under ./usr/), its Depends field names each of DEPENDS, and it is
# unpacked into one root.
packed() {
  deb=""
  for candidate in "$work"/pkg/"$1"_*.deb "$work"/pkg/"$1"_*.ddeb; do
    [ -e "$candidate" ] && deb=$candidate
  done
  [ -n "$deb" ] || fail "not packed: $1"
  [ "$(dpkg-deb -f "$deb" Package)" = "$1" ] || fail "$deb is not the package $1"
  expected=$(for f in $2; do printf './usr/%s ' "$f"; done)
  found=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort | tr '\n' ' ')
  [ "$found" = "$expected" ] || fail "$1 packs: $found"
  package=$1
  shift 2
  for name in "$@"; do
    dpkg-deb -f "$deb" Depends | grep -qF "$name" ||
      fail "$package does not depend on $name: $(dpkg-deb -f "$deb" Depends)"
  done
  dpkg-deb -x "$deb" "$work/root"
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
[ "$(ls "$work"/pkg/*.deb "$work"/pkg/*.ddeb | wc -l)" -eq 4 ] || fail "packed: $(ls "$work"/pkg/*deb)"
version=$(dpkg-deb -f "$work"/pkg/sorvane_*.deb Version)
# The plugin links the C++ runtime, libcurl and simdjson statically (unless
# sanitized, or built against Debian's shared libraries): what it depends
# on is the TLS library and zlib, which stay shared so that the system's
# security updates reach it, and nothing of libcurl's.
if [ "$static_curl" = false ]; then
  packed sorvane "$plugin_files" libcurl
else
  packed sorvane "$plugin_files" libc6 libssl3 zlib1g
  case "$(dpkg-deb -f "$deb" Depends)" in
  *libcurl* | *libnghttp2* | *libssh* | *libldap* | *libgnutls*)
    fail "sorvane depends on libcurl's libraries: $(dpkg-deb -f "$deb" Depends)" ;;
  esac
  if ! configured 'SORVANE_SANITIZE:STRING=.\+'; then
    loaded=$(ldd "$build/bin/sorvane" | wc -l)
    [ "$loaded" -le 8 ] || fail "the plugin loads $loaded shared libraries: $(ldd "$build/bin/sorvane")"
  fi
fi
packed sorvane-tools "$tools_files" libstdc++ "sorvane (= $version)"
finds_plugin "$work/root/usr/bin" "unpacked from the packages"

# Each packed program is stripped, and its debug package holds its symbols
# under its build ID.
debug_files=""
for program in sorvane sorvane-host sorvane-sim; do
  file="$work/root/usr/bin/$program"
  ! readelf -S --wide "$file" | grep -q -e '\.symtab' -e '\.debug_info' || fail "not stripped: $program"
  id=$(readelf -n "$file" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')
  [ -n "$id" ] || fail "$program has no build ID"
  debug_files="$debug_files lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug"
done
# shellcheck disable=SC2086
set -- $debug_files
packed sorvane-dbgsym "$1 share/doc/sorvane-dbgsym" "sorvane (= $version)"
packed sorvane-tools-dbgsym "$(sorted "$2" "$3") share/doc/sorvane-tools-dbgsym" "sorvane-tools (= $version)"

# The papers: a machine-readable copyright file that names the code each
# package's programs hold, and a changelog of the package's version.
for row in "sorvane:License: not-stated" "sorvane-tools:License: not-stated" "sorvane-tools:Files: cpp-httplib/httplib.h" \
  "sorvane:Files: nlohmann-json3/include/nlohmann/*" "sorvane:Files: simdjson/singleheader/simdjson.cpp"; do
  copyright="$work/root/usr/share/doc/${row%%:*}/copyright"
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "${row%%:*}: not a machine-readable copyright file"
  grep -qxF "${row#*:}" "$copyright" || fail "${row%%:*}: the copyright file lacks '${row#*:}'"
done
if [ "$static_curl" = true ]; then
  grep -qx 'License: curl' "$work/root/usr/share/doc/sorvane/copyright" || fail "sorvane: the copyright file lacks libcurl"
fi
for package in sorvane sorvane-tools; do
  first=$(gzip -dc "$work/root/usr/share/doc/$package/changelog.gz" | head -n 1)
  [ "$first" = "sorvane ($version) unstable; urgency=medium" ] || fail "$package: the changelog begins: $first"
done

if ! lintian --fail-on error,warning --tag-display-limit 0 "$work"/pkg/*.deb "$work"/pkg/*.ddeb >"$work/lintian.log" 2>&1 ||
  grep -q '^[EW]: ' "$work/lintian.log"; then
  cat "$work/lintian.log"
  fail "lintian finds errors or warnings (above)"
fi
echo "installed and packed: $(cd "$work/pkg" && ls -- *.deb *.ddeb | tr '\n' ' ')"

#!/bin/sh
# Installs the build under a temporary prefix and packs its two .deb
# packages: `sorvane` holds the plugin alone, `sorvane-tools` the stand-in
# host as sorvane-host and the simulator. Nothing may install a `corvala`,
# which would take the place of the real host CLI. The installed host, and
# the host unpacked from the packages, must find the plugin beside them.
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$1"
  exit 1
}

# finds_plugin DIR WHAT: the sorvane-host in DIR lists the plugin's commands.
finds_plugin() {
  HOME="$work" "$1/sorvane-host" help sorvane | grep -q "^create$" ||
    fail "the host does not find the plugin ($2)"
}

# Every component.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for program in sorvane sorvane-host sorvane-sim; do
  [ -x "$work/prefix/bin/$program" ] || fail "not installed: bin/$program"
done
[ ! -e "$work/prefix/bin/corvala" ] || fail "installed: bin/corvala"
finds_plugin "$work/prefix/bin" "installed under a prefix"

# One component at a time: each holds exactly its programs.
for row in "plugin:bin/sorvane" "tools:bin/sorvane-host bin/sorvane-sim"; do
  component=${row%%:*}
  cmake --install "$build" --prefix "$work/$component" --component "$component" >/dev/null
  found=$(cd "$work/$component" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$found" = "${row#*:} " ] || fail "component $component installs: $found"
done

# packed PACKAGE FILES DEPENDS...: the .deb of PACKAGE holds exactly FILES,
# its Depends field names each of DEPENDS, and it is unpacked into one root.
packed() {
  deb=$(ls "$work"/pkg/"$1"_*.deb) || fail "not packed: $1"
  [ "$(dpkg-deb -f "$deb" Package)" = "$1" ] || fail "$deb is not the package $1"
  found=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')
  [ "$found" = "$2 " ] || fail "$1 packs: $found"
  package=$1
  shift 2
  for name in "$@"; do
    dpkg-deb -f "$deb" Depends | grep -qF "$name" ||
      fail "$package does not depend on $name: $(dpkg-deb -f "$deb" Depends)"
  done
  dpkg-deb -x "$deb" "$work/root"
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
[ "$(ls "$work"/pkg/*.deb | wc -l)" -eq 2 ] || fail "packed: $(ls "$work"/pkg/*.deb)"
# The plugin links the C++ runtime, libcurl and simdjson statically (unless
# sanitized, or built against Debian's shared libraries): what it depends
# on is the TLS library and zlib, which stay shared so that the system's
# security updates reach it, and nothing of libcurl's.
if grep -q '^SORVANE_SYSTEM_LIBS:BOOL=ON' "$build/CMakeCache.txt"; then
  packed sorvane "./usr/bin/sorvane" libcurl
else
  packed sorvane "./usr/bin/sorvane" libc6 libssl3 zlib1g
  case "$(dpkg-deb -f "$deb" Depends)" in
  *libcurl* | *libnghttp2* | *libssh* | *libldap* | *libgnutls*)
    fail "sorvane depends on libcurl's libraries: $(dpkg-deb -f "$deb" Depends)" ;;
  esac
  if ! grep -q '^SORVANE_SANITIZE:STRING=.\+' "$build/CMakeCache.txt"; then
    loaded=$(ldd "$build/bin/sorvane" | wc -l)
    [ "$loaded" -le 8 ] || fail "the plugin loads $loaded shared libraries: $(ldd "$build/bin/sorvane")"
  fi
fi
packed sorvane-tools "./usr/bin/sorvane-host ./usr/bin/sorvane-sim" libstdc++ "sorvane (= "
finds_plugin "$work/root/usr/bin" "unpacked from the packages"
echo "installed and packed: $(cd "$work/pkg" && ls -- *.deb | tr '\n' ' ')"

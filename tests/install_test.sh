#!/bin/sh
# Installs the build under a temporary prefix and packs it as a .deb; both
# must hold the plugin, the host and the simulator, and the installed host
# must find the installed plugin.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for program in sorvane corvala sorvane-sim; do
  [ -x "$work/prefix/bin/$program" ] || { echo "not installed: bin/$program"; exit 1; }
done
HOME="$work" "$work/prefix/bin/corvala" help sorvane | grep -q "^create$" ||
  { echo "the installed host does not find the installed plugin"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/sorvane_*.deb)
contents=$(dpkg-deb -c "$deb")
for program in sorvane corvala sorvane-sim; do
  echo "$contents" | grep -q "\./usr/bin/$program\$" || { echo "not packed: /usr/bin/$program"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libstdc++ || { echo "the package names no library dependencies"; exit 1; }
echo "installed and packed: $(basename "$deb")"

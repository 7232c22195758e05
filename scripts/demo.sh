#!/bin/sh
# Installs what is missing, builds the plugin and shows what it does.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

echo "== the plugin's answer to the host's metadata request"
build/bin/sorvane SendMetadata
echo

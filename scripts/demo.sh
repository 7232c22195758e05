#!/bin/sh
# Installs what is missing, builds the plugin and the small host, and shows
# them at work in a throw-away home directory.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

demo_home=$(mktemp -d)
trap 'rm -rf "$demo_home"' EXIT
export HOME="$demo_home" CORVALA_COLOR=false
unset CF_HOME CORVALA_HOME CORVALA_TRACE CV_SORVANE_ENDPOINT LANG

step() { printf '\n== %s\n$ %s\n' "$1" "$2"; }
show() {
  set +e
  "$@"
  echo "(exit status $?)"
  set -e
}

step "the plugin's answer to the host's metadata request" "sorvane SendMetadata"
build/bin/sorvane SendMetadata | head -c 400
echo "..."

step "the host shows the plugin's commands" "corvala help sorvane"
build/bin/corvala help sorvane | head -25
echo "..."

step "no Cloud Foundry session yet" "corvala sorvane list"
show build/bin/corvala sorvane list

mkdir -p "$HOME/.cf"
cp tests/vectors/cf_config_example_logged_in.json "$HOME/.cf/config.json"

step "logged in; an unknown command word" "corvala sorvane statuss"
show build/bin/corvala sorvane statuss

step "the host uninstalls the plugin" "corvala plugin uninstall sorvane"
show build/bin/corvala plugin uninstall sorvane

step "the options of create, with their defaults" "corvala sorvane create web-v1 web-v2 -pd"
show build/bin/corvala sorvane create web-v1 web-v2 -pd

step "a usage error" "corvala sorvane show"
show build/bin/corvala sorvane show

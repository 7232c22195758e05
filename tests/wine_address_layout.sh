#!/bin/sh
# Shows, with Wine's own cmd.exe and nothing of ours, why the scripts and
# the tests run Windows programs with the address layout fixed (setarch -R):
# Debian's Wine has no preloader, and now and then a new process finds the
# C library's heap where Windows keeps its shared user data. It then ends
# with status 1 before any program code runs, saying why only on an error
# channel that WINEDEBUG=-all hides. Runs `cmd.exe /c exit 0` RUNS times,
# AT_ONCE at a time, as the system places it and with the layout fixed,
# and prints how many of each ended so. Takes a few minutes.
#
#   tests/wine_address_layout.sh [RUNS [AT_ONCE]]   (default 2000, 8)
set -eu
cd "$(dirname "$0")/.."

# One run: --one LAYOUT NUMBER; its error output goes to LAYOUT_DIR/NUMBER.
if [ "${1:-}" = --one ]; then
  n=$3
  case "$2" in
    random) set -- "$WINE" ;;
    fixed) set -- setarch -R "$WINE" ;;
  esac
  status=0
  WINEDEBUG=-all,err+virtual "$@" cmd.exe /c exit 0 </dev/null >/dev/null 2>"$LAYOUT_DIR/$n" || status=$?
  if [ "$status" -eq 0 ]; then rm -f "$LAYOUT_DIR/$n"; else echo "status $status" >>"$LAYOUT_DIR/$n"; fi
  exit 0
fi

runs=${1:-2000}
at_once=${2:-8}
. scripts/lib/wine.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for layout in random fixed; do
  mkdir "$work/$layout"
  LAYOUT_DIR=$work/$layout seq "$runs" | LAYOUT_DIR=$work/$layout xargs -P "$at_once" -I{} "$0" --one "$layout" {}
  failed=$(find "$work/$layout" -type f | wc -l)
  mapping=$(cat "$work/$layout"/* 2>/dev/null | grep -c 'failed to map the shared user data' || true)
  echo "wine-address-layout: $layout layout: $failed of $runs runs failed, $mapping of them \"failed to map the shared user data\""
done

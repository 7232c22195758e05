#!/bin/sh
# Shows, with Wine's own cmd.exe and nothing of ours, why the scripts and
# the tests run Windows programs with the address layout fixed (setarch -R):
# Debian's Wine has no preloader, and now and then a new process finds the
# C library's heap where Windows keeps its shared user data. It then ends
# with status 1 before any program code runs, having written nothing, and
# says why only on an error channel that WINEDEBUG=-all hides. Runs
# `cmd.exe /c echo hello` RUNS times, AT_ONCE at a time, as the system
# places the heap and with the layout fixed, and prints how many of each
# went wrong; then a few runs with the heap put over the shared user data
# on purpose (a library preloaded into Wine's loader moves the break there),
# which is what the unlucky runs of the system's placing get, every time.
# How often the system's placing is unlucky depends on the machine: about
# one run in 700 on one, none of 3,000 on another. Takes a few minutes.
#
#   tests/wine_address_layout.sh [RUNS [AT_ONCE]]   (default 2000, 8)
set -eu
cd "$(dirname "$0")/.."

# One run: --one LAYOUT NUMBER; what went wrong goes to LAYOUT_DIR/NUMBER.
if [ "${1:-}" = --one ]; then
  n=$3
  case "$2" in
    random) set -- "$WINE" ;;
    fixed) set -- setarch -R "$WINE" ;;
    placed) set -- env LD_PRELOAD="$LAYOUT_DIR/../heap_over_shared_data.so" setarch -R "$WINE" ;;
  esac
  status=0
  out=$(WINEDEBUG=-all,err+virtual "$@" cmd.exe /c echo hello </dev/null 2>"$LAYOUT_DIR/$n") || status=$?
  out=$(printf '%s' "$out" | tr -d '\r')
  if [ "$status" -eq 0 ] && [ "$out" = hello ]; then rm -f "$LAYOUT_DIR/$n"; exit 0; fi
  echo "status $status" >>"$LAYOUT_DIR/$n"
  [ -n "$out" ] || echo "nothing written" >>"$LAYOUT_DIR/$n"
  exit 0
fi

runs=${1:-2000}
at_once=${2:-8}
. scripts/lib/wine.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/heap_over_shared_data.c" <<'C'
#include <stdint.h>
#include <unistd.h>
/* Before the loader's main: the heap reaches past 0x7ffe0000, where Wine
   maps the shared user data. */
__attribute__((constructor)) static void heap_over_shared_data(void) {
  const uintptr_t past = 0x7fff0000u;
  const uintptr_t now = (uintptr_t)sbrk(0);
  if (now < past) sbrk((intptr_t)(past - now));
}
C
cc -shared -fPIC -O2 -o "$work/heap_over_shared_data.so" "$work/heap_over_shared_data.c"

for layout in random fixed placed; do
  count=$runs
  [ "$layout" != placed ] || count=20
  mkdir "$work/$layout"
  LAYOUT_DIR=$work/$layout seq "$count" | LAYOUT_DIR=$work/$layout xargs -P "$at_once" -I{} "$0" --one "$layout" {}
  failed=$(find "$work/$layout" -type f | wc -l)
  silent=$(cat "$work/$layout"/* 2>/dev/null | grep -c 'nothing written' || true)
  mapping=$(cat "$work/$layout"/* 2>/dev/null | grep -c 'failed to map the shared user data' || true)
  echo "wine-address-layout: $layout: $failed of $count runs went wrong, $silent of them wrote nothing," \
    "$mapping \"failed to map the shared user data\""
done

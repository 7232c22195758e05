#!/bin/sh
# Installs what is missing, builds everything and runs every test: the
# suite, then its slow tests (the CTest label `slow`: real time limits, the
# longest lists, configuring and packing), then the browser tests of the
# simulator's page (scripts/test-browser.sh, skipped with a line saying why
# where Chromium cannot be installed), then the Windows build's tests under
# Wine (scripts/test-windows.sh), the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer and the dispatcher and
# watching tests under ThreadSanitizer (scripts/sanitize.sh), then each fuzz
# target for a bounded time (scripts/fuzz.sh, FUZZ_SECONDS, 30 by default).
# Prints the time of each stage at the end.
# --quick stops after the suite, without its slow tests, for a short loop
# while developing.
set -eu
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

times=""
stage_start=$(date +%s)
stage_done() {
  now=$(date +%s)
  times="$times
  $1: $((now - stage_start)) s"
  stage_start=$now
}
report_times() { echo "test: stage times:$times"; }
trap report_times EXIT

scripts/install-deps.sh
. scripts/lib/ccache.sh
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja $compiler_launcher -DSORVANE_WERROR=ON >/dev/null
cmake --build build
stage_done "build (Linux)"
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE slow
stage_done "suite (Linux)"
[ "$quick" = true ] && exit 0

ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)" -L slow
stage_done "slow tests (Linux)"

scripts/test-browser.sh
stage_done "browser tests"

scripts/test-windows.sh
stage_done "Windows build, under Wine"
scripts/sanitize.sh
stage_done "sanitizers"
scripts/fuzz.sh
stage_done "fuzzing"

#!/bin/sh
# Installs what is missing, builds everything and runs every test: the
# suite, then the whole suite again under AddressSanitizer and Undefined-
# BehaviorSanitizer and the dispatcher and watching tests under Thread-
# Sanitizer (scripts/sanitize.sh), then each fuzz target for a bounded time
# (scripts/fuzz.sh, FUZZ_SECONDS, 30 by default).
# --quick stops after the suite, for a short loop while developing.
set -eu
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DSORVANE_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
[ "$quick" = true ] && exit 0

scripts/sanitize.sh
scripts/fuzz.sh

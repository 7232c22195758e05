#!/bin/sh
# Installs what is missing, builds everything and runs every test.
# With --full (or SORVANE_FULL_CHECK=1) it then also runs the whole suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, the dispatcher and
# watching tests under ThreadSanitizer, and each fuzz target for a bounded
# time (FUZZ_SECONDS, 30 by default).
set -eu
cd "$(dirname "$0")/.."

full=false
if [ "${SORVANE_FULL_CHECK:-}" = "1" ] || [ "${1:-}" = "--full" ]; then full=true; fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DSORVANE_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [ "$full" = true ]; then
  scripts/sanitize.sh
  scripts/fuzz.sh
fi

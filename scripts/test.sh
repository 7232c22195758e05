#!/bin/sh
# Installs what is missing, builds everything and runs every test.
# In CI (CI=true), or with --full, it then also runs the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the dispatcher and
# watching tests under ThreadSanitizer, and each fuzz target for a bounded
# time (FUZZ_SECONDS, 30 by default).
set -eu
cd "$(dirname "$0")/.."

full=false
if [ "${CI:-}" = "true" ] || [ "${1:-}" = "--full" ]; then full=true; fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DSORVANE_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [ "$full" = true ]; then
  scripts/sanitize.sh
  scripts/fuzz.sh
fi

#!/bin/sh
# The Windows stage of the tests: cross-builds the Windows programs and the
# zip (scripts/build-windows.sh), checks what the zip holds
# (tests/windows_zip.sh), runs every unit-test binary under Wine, then
# the end-to-end tests of the Linux build (build/) against the Windows
# plugin and host, which talk to the simulator and the test servers on
# Linux, a walk like the demo's with both builds (tests/windows_walk.sh),
# and many runs of the Windows plugin at once under load, each checked
# (tests/windows_stress.sh, SORVANE_STRESS_RUNS of each command, 40 by
# default).
# A test that cannot run under Wine says so and why (SKIPPED).
# Prints the time of each step.
set -eu
cd "$(dirname "$0")/.."

step_start=$(date +%s)
step_done() {
  now=$(date +%s)
  echo "test-windows: $1 took $((now - step_start)) s"
  step_start=$now
}

if [ ! -x build/tests/faults_test ]; then
  scripts/install-deps.sh
  . scripts/lib/ccache.sh
  # shellcheck disable=SC2086
  cmake -S . -B build -G Ninja $compiler_launcher -DSORVANE_WERROR=ON >/dev/null
  cmake --build build
  step_done "the Linux build"
fi
scripts/build-windows.sh
step_done "the Windows build"

failed=""
tests/windows_zip.sh build-win/sorvane-*-windows-x86_64.zip || failed="$failed windows_zip"

. scripts/lib/wine.sh
logs=build-win/test-logs
mkdir -p "$logs"
# run_tests NAME COMMAND...: one test binary; its skips and their reasons
# are shown, and everything it said when it fails.
run_tests() {
  name=$1
  shift
  status=0
  "$@" --gtest_brief=1 >"$logs/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    tr -d "\r" <"$logs/$name.log" | grep -A1 ": Skipped$" | grep -v -e "^--$" -e ": Skipped$" |
      sed "s/^/  $name skips: /" || true
    echo "test-windows: $name: $(grep -E '^\[  PASSED' "$logs/$name.log")"
    # The one retry the tests make: Wine's start-up failure 1359, before any
    # code of ours. Counted, so that a run shows whether it needed one.
    retries=$(grep -c '^run_process: Wine could not start the plugin (1359)' "$logs/$name.log" || true)
    [ "$retries" -eq 0 ] || echo "test-windows: $name: Wine could not start the plugin $retries times (1359), run again"
  else
    cat "$logs/$name.log"
    # Kept apart: the next run of the stage writes the log again.
    cp "$logs/$name.log" "$logs/failed-$(date -u +%Y%m%dT%H%M%S)-$name.log"
    echo "test-windows: $name FAILED (exit status $status)"
    failed="$failed $name"
  fi
}

for exe in build-win/tests/*_test.exe; do
  run_tests "$(basename "$exe" .exe)" wine_run "$exe"
done
step_done "the unit tests under Wine"

SORVANE_TEST_WINDOWS_BIN=$(pwd)/build-win/bin
export SORVANE_TEST_WINDOWS_BIN
for t in e2e_test view_commands_test change_commands_test watch_commands_test faults_test process_end_test config_files_test; do
  run_tests "$t" "build/tests/$t"
done
step_done "the end-to-end tests against the Windows programs"

tests/windows_walk.sh || failed="$failed windows_walk"
step_done "the walk with both builds"

# Many runs at once under load, each output and status checked.
tests/windows_stress.sh "${SORVANE_STRESS_RUNS:-40}" 4 || failed="$failed windows_stress"
step_done "the stress runs"

if [ -n "$failed" ]; then
  echo "test-windows: failed:$failed" >&2
  exit 1
fi

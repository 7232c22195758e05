#!/bin/sh
# Builds the project with sanitizers and runs its tests there:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, every test;
#   build-tsan/  ThreadSanitizer, the dispatcher, channel and watching tests.
# The tests run the sanitized executables, so the plugin's own threads are
# checked too. Any report, from a test or from a process a test starts,
# fails the script.
#
# Usage: scripts/sanitize.sh [asan|tsan]...   (both when none is named)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${SANITIZE_JOBS:-2}

# No -Werror here: GCC reports false -Wmaybe-uninitialized and
# -Wnull-dereference under the sanitizers, and the normal build already
# holds the warnings to zero. -Og keeps compiling affordable on two cores.
# configure <dir> <sanitizers> [extra compiler flags]
. scripts/lib/ccache.sh
configure() {
  # shellcheck disable=SC2086
  cmake -S . -B "$1" -G Ninja $compiler_launcher -DSORVANE_WERROR=OFF -DSORVANE_SANITIZE="$2" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1 ${3:-}" >/dev/null
}

# Reports go to files as well as failing the process, so that a finding in
# a child whose exit status a test does not look at is not lost.
reset_reports() {
  rm -rf "$1/sanitizer-reports"
  mkdir -p "$1/sanitizer-reports"
}

check_reports() {
  found=$(find "$1/sanitizer-reports" -type f | sort)
  [ -z "$found" ] && return 0
  for f in $found; do
    echo "---- $f" >&2
    cat "$f" >&2
  done
  echo "sanitize: findings in $1 (above)" >&2
  return 1
}

# Runs ctest, through $launcher when it is set.
launcher=""
run_ctest() {
  dir=$1
  shift
  status=0
  $launcher ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" "$@" || status=$?
  check_reports "$dir" || status=1
  return $status
}

asan() {
  dir=build-asan
  # GCC leaves out of "undefined" the conversion of a too large floating
  # point value to an integer, which is undefined all the same.
  configure $dir "address;undefined" -fsanitize=float-cast-overflow || return 1
  ninja -C $dir -j "$jobs" || return 1
  reset_reports $dir
  reports=$root/$dir/sanitizer-reports
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
  export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
  run_ctest $dir
}

# What the dispatcher and the watching commands run on: the plugin, the
# simulator, the scripted test plugin and the host; and the tests of the
# channel, of the filter that hides the token in text written from any
# thread and of the stream buffer those threads share, of the option parsing that hands the time limit over, of the
# plugin's spine, of the watching commands and their polling task, of
# network faults, where the time limit ends a command that is still
# reading, of a hostile service, whose text reaches the waiting lines
# and the trace, and of the end of the process while a trace writer waits.
tsan_targets="sorvane sorvane-sim dispatch-test-plugin corvala base_test commands_test e2e_test watch_commands_test faults_test process_end_test"
tsan_tests='^(Chan|SecretsTest|WriterBufTest|ParseFlagset|Machine|Options|Simulator|Watching|WatchingValidation|WatchingReal|NetworkFaults|HostileService|ProcessEnd)\.'

tsan() {
  dir=build-tsan
  configure $dir thread || return 1
  # shellcheck disable=SC2086
  ninja -C $dir -j "$jobs" $tsan_targets || return 1
  reset_reports $dir
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$root/$dir/sanitizer-reports/tsan"
  # GCC 12's ThreadSanitizer cannot map its shadow memory when the kernel
  # randomizes addresses with many bits; the tests run without that
  # randomization where the system allows it.
  launcher=""
  if setarch "$(uname -m)" -R true 2>/dev/null; then launcher="setarch $(uname -m) -R"; fi
  run_ctest $dir -R "$tsan_tests"
}

parts=${*:-asan tsan}
failed=""
for part in $parts; do
  case $part in
    asan | tsan) ;;
    *) echo "usage: $0 [asan|tsan]..." >&2; exit 2 ;;
  esac
  start=$(date +%s)
  # In a subshell, so that one part's sanitizer options stay out of the next.
  ($part) || failed="$failed $part"
  echo "sanitize: $part took $(($(date +%s) - start)) s" >&2
done
if [ -n "$failed" ]; then
  echo "sanitize: failed:$failed" >&2
  exit 1
fi

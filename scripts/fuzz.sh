#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) into build-fuzz/ and runs each one: first its regression
# inputs (fuzz/regressions/<name>/), then FUZZ_SECONDS of fuzzing (30 by
# default; 0 runs the seeds once) on a copy of its seed corpus, so that the
# repository's corpus is never written. FUZZ_TARGETS picks some targets.
# Exits non-zero on any crash, sanitizer finding, hang or broken property.
#
# Campaigns, for fuzzing one target for long:
#   scripts/fuzz.sh --campaign TARGET [SECONDS] [RUNS]   (default 3600, no bound)
# fuzzes until SECONDS have passed (0: no time bound) or, counting every
# campaign of the target so far, RUNS inputs have been tried, whichever
# comes first. A campaign goes on where the last one stopped: the corpus
# is kept in build-fuzz/campaigns/TARGET/ (seeded from the repository's),
# with a log per campaign (fuzz-*.log) from which the runs are counted,
# even of a campaign that was cut short. FUZZ_JOBS=N runs N fuzzers side
# by side on that corpus, each with a log of its own and its share of the
# runs left. Then
#   scripts/fuzz.sh --merge TARGET
# adds to fuzz/corpus/TARGET/ only the campaign's inputs that reach code
# the seeds do not, ready to be committed.
set -eu
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-1}"
targets="${FUZZ_TARGETS:-records options config_path template duration rfc3339 cf_config table response}"
mode=bounded
case "${1:-}" in
  "") ;;
  --campaign) mode=campaign; targets="${2:?usage: $0 --campaign TARGET [SECONDS] [RUNS]}"; seconds="${3:-3600}"; runs="${4:-}" ;;
  --merge) mode=merge; targets="${2:?usage: $0 --merge TARGET}" ;;
  *) echo "usage: $0 [--campaign TARGET [SECONDS] [RUNS] | --merge TARGET]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
. scripts/lib/ccache.sh
# shellcheck disable=SC2086
CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja $compiler_launcher -DSORVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzzers

if [ "$mode" = merge ]; then
  campaign="build-fuzz/campaigns/$targets/corpus"
  [ -d "$campaign" ] || { echo "fuzz: no campaign corpus in $campaign" >&2; exit 1; }
  "build-fuzz/fuzz/${targets}_fuzz" -merge=1 "fuzz/corpus/$targets" "$campaign"
  exit 0
fi

if [ "$mode" = campaign ]; then
  work="build-fuzz/campaigns"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-fuzz.XXXXXX")"
  trap 'rm -rf "$work"' EXIT INT TERM
fi

# Hangs and runaway memory count as findings.
limits="-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048"
# Reports name functions and lines when a symbolizer is at hand.
for symbolizer in /usr/lib/llvm-16/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
  if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# run <target> <log> <arguments...>: the target's output goes to the log,
# which is shown when the target fails; the failing input is kept in
# build-fuzz/artifacts/<target>/. A run stopped by Ctrl-C or a signal is
# no finding: it returns 2, quietly.
run() {
  name="$1"
  log="$2"
  shift 2
  if ! "build-fuzz/fuzz/${name}_fuzz" "$@" >"$log" 2>&1; then
    grep -q 'libFuzzer: run interrupted' "$log" && return 2
    echo "fuzz: $name FAILED; the end of its output:" >&2
    tail -n 80 "$log" >&2
    mkdir -p "build-fuzz/artifacts/$name"
    cp -R "$work/$name/artifacts/." "build-fuzz/artifacts/$name/"
    echo "fuzz: the failing input is kept in build-fuzz/artifacts/$name/" >&2
    return 1
  fi
}

# campaign_runs TARGET: the inputs every campaign of the target has tried;
# a log cut short counts to its last progress line.
campaign_runs() {
  total=0
  for log in "build-fuzz/campaigns/$1"/fuzz*.log; do
    [ -f "$log" ] || continue
    n=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)
    [ -n "$n" ] || n=$(grep -a -o '^#[0-9]*' "$log" | tr -d '#' | tail -n 1)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}

# log_of_job K: the log of the K-th of the $share fuzzers run side by side.
log_of_job() {
  if [ "$share" -eq 1 ]; then echo "$log.log"; else echo "$log-$1.log"; fi
}

failed=""
for name in $targets; do
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  # shellcheck disable=SC2086
  set -- $limits -artifact_prefix="$work/$name/artifacts/" -print_final_stats=1

  regressions="fuzz/regressions/$name"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! run "$name" "$work/$name/regressions.log" "$@" "$regressions"/*; then
      failed="$failed $name"
      continue
    fi
  fi

  cp -R -n "fuzz/corpus/$name/." "$work/$name/corpus/"
  log="$work/$name/fuzz"
  share=1
  if [ "$mode" = campaign ]; then
    log="$work/$name/fuzz-$(date -u +%Y%m%dT%H%M%S)"
    share=$jobs
    if [ -n "${runs:-}" ]; then
      left=$((runs - $(campaign_runs "$name")))
      if [ "$left" -le 0 ]; then
        echo "fuzz: $name has had its $runs runs ($(campaign_runs "$name") in all)"
        continue
      fi
      set -- "$@" -runs="$(((left + share - 1) / share))"
    fi
  fi
  if [ "$seconds" -gt 0 ]; then
    set -- "$@" -max_total_time="$seconds"
  elif [ "$mode" = bounded ]; then
    set -- "$@" -runs=0
  fi
  # Side by side, each fuzzer tells its outcome through a file of its own;
  # one that left none ended without a word, which counts as a finding.
  for job in $(seq "$share"); do
    job_log=$(log_of_job "$job")
    { outcome=0; run "$name" "$job_log" "$@" "$work/$name/corpus" || outcome=$?; echo "$outcome" >"$job_log.outcome"; } &
  done
  wait
  for job in $(seq "$share"); do
    job_log=$(log_of_job "$job")
    outcome=$(cat "$job_log.outcome" 2>/dev/null || echo 1)
    rm -f "$job_log.outcome"
    case "$outcome" in
      0) echo "fuzz: $name ok, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$job_log" |
        grep -o '[0-9]*$' || echo "?") runs" ;;
      2) echo "fuzz: $name interrupted, no finding" ;;
      *) failed="$failed $name" ;;
    esac
  done
  if [ "$mode" = campaign ]; then echo "fuzz: $name, every campaign so far: $(campaign_runs "$name") runs"; fi
done

if [ -n "$failed" ]; then
  echo "fuzz: findings in:$failed" >&2
  exit 1
fi
echo "fuzz: every target ran clean"

#!/bin/sh
# Runs the Windows plugin under Wine many times, several at once, against
# one simulator, and checks every run's output and exit status against
# the Linux plugin's for the same command: show, list, service-info,
# create -q and a check-phase that waits its 3 seconds out. It runs under
# load: busy loops beside it, STRESS_LOAD of them (by default one per
# processor). Run from the repository root after both builds
# (scripts/test-windows.sh does).
#
#   tests/windows_stress.sh [RUNS [AT_ONCE]]   (default 40 runs of each, 4 at once)
#
# STRESS_COMMANDS picks some of the commands by their first word,
# STRESS_DIR names another folder for the runs' outputs than
# build-win/stress (for two rounds at once), and
# STRESS_WINEDEBUG traces each run with Wine's debug channels (for example
# +process,+seh). Prints the counts of each command; a run that went wrong
# keeps its output and its trace in build-win/stress/COMMAND/, and a round
# with any wrong run is kept whole in build-win/stress-failed/TIME/.
set -eu
cd "$(dirname "$0")/.."

# What may differ between two runs of one command: the identifier create -q
# prints, and the progress and time left, which the plugin reckons from
# its own clock.
normalized() {
  sed -E -e 's/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/<id>/' -e 's/[0-9]+% of/<n>% of/' \
    -e 's/ +/ /g' -e 's/ rampup [0-9][0-9hms]* / rampup <left> /' "$1"
}

# One run: --one COMMAND NUMBER, in the environment set up below.
if [ "${1:-}" = --one ]; then
  words=$2
  n=$3
  dir=$STRESS_DIR/$(echo "$words" | cut -d' ' -f1)
  out=$dir/$n.out err=$dir/$n.err
  started=$(date +%s%N)
  trace=$dir/$n.trace
  rm -f "$dir/$n.status"
  # Both streams are read through pipes to their end, as a caller reads
  # them; the exit status comes back through a file.
  set +e
  # shellcheck disable=SC2016,SC2086 # expanded by the inner shell; the command's words
  STATUS=$dir/$n.status OUT=$out TRACE=$trace timeout -s KILL "$STRESS_LIMIT" sh -c '
    { { "$@" 2>&3 3>&-; echo $? >"$STATUS"; } | cat >"$OUT"; } 3>&1 | cat >"$TRACE"' sh \
    env LC_CTYPE=C.UTF-8 WINEDEBUG="${STRESS_WINEDEBUG:--all}" setarch -R "$WINE" build-win/bin/corvala.exe sorvane $words
  read_status=$?
  set -e
  status=$(cat "$dir/$n.status" 2>/dev/null || echo none)
  # Wine's own lines start with the thread's number and a class.
  grep -a -v -E '^[0-9a-f]{4}:(trace|warn|err|fixme):' "$trace" >"$err" || true
  took=$((($(date +%s%N) - started) / 1000000))
  expected=$dir/expected
  verdict=ok
  if [ "$status" = none ]; then
    verdict=hung
  elif [ "$read_status" -ne 0 ]; then
    # The program ended, but its output did not.
    verdict=output-never-ended
  elif grep -q '^corvala: fork/exec .*: error 1359$' "$err"; then
    verdict=wine-start-1359
  elif [ "$status" != "$(cat "$expected.status")" ]; then
    verdict=status-$status
  elif ! normalized "$out" | cmp -s - "$expected.out"; then
    verdict=output
  elif ! cmp -s "$err" "$expected.err"; then
    verdict=error-output
  fi
  echo "$verdict $n ${took}ms" >>"$dir/verdicts"
  if [ "$verdict" = ok ]; then rm -f "$out" "$err" "$trace" "$dir/$n.status"; fi
  exit 0
fi

runs=${1:-40}
at_once=${2:-4}
. scripts/lib/wine.sh
. scripts/lib/session.sh
session_begin
session_login
session_home_for_wine
# Nothing moves while the runs last: every show and list reads the same.
session_sim --abort-seconds=0 --time-scale=0.000001
build/bin/corvala sorvane create web-v1 web-v2 --label web-v2 >/dev/null
build/bin/corvala sorvane create app-v1 app-v2 --label quiet --manual >/dev/null

load_pids=""
for _ in $(seq "${STRESS_LOAD:-$(nproc)}"); do
  sh -c 'while :; do :; done' &
  load_pids="$load_pids $!"
done
# shellcheck disable=SC2086 # the list of busy loops
trap 'kill $load_pids 2>/dev/null; session_end' EXIT

STRESS_DIR=${STRESS_DIR:-$(pwd)/build-win/stress}
STRESS_LIMIT=${STRESS_LIMIT:-30}
export STRESS_DIR STRESS_LIMIT
rm -rf "$STRESS_DIR"
failed=0
# create -q last: the deployments it makes would change what list shows.
for words in "show web-v2" "list" "service-info" "check-phase web-v2 --phase test --wait 3s" \
  "create s-v1 s-v2 -q"; do
  case " ${STRESS_COMMANDS:-show list service-info check-phase create} " in
    *" ${words%% *} "*) ;;
    *) continue ;;
  esac
  dir=$STRESS_DIR/$(echo "$words" | cut -d' ' -f1)
  mkdir -p "$dir"
  set +e
  # shellcheck disable=SC2086 # the command's words
  build/bin/corvala sorvane $words >"$dir/linux.out" 2>"$dir/expected.err"
  echo $? >"$dir/expected.status"
  set -e
  normalized "$dir/linux.out" >"$dir/expected.out"
  : >"$dir/verdicts"
  started=$(date +%s)
  seq "$runs" | xargs -P "$at_once" -I{} "$0" --one "$words" {}
  took=$(($(date +%s) - started))
  counts=$(cut -d' ' -f1 "$dir/verdicts" | sort | uniq -c | awk '{printf "%s%s %s", sep, $1, $2; sep=", "}')
  slowest=$(cut -d' ' -f3 "$dir/verdicts" | tr -d 'ms' | sort -n | tail -1)
  echo "windows-stress: $words: $counts (in ${took} s, the slowest run ${slowest} ms)"
  # Wine's start-up failure comes before any code of ours; anything else is ours.
  if grep -v -q -e '^ok ' -e '^wine-start-1359 ' "$dir/verdicts"; then failed=1; fi
done
if [ "$failed" -ne 0 ]; then
  kept=build-win/stress-failed/$(date -u +%Y%m%dT%H%M%S)
  mkdir -p "$kept"
  cp -R "$STRESS_DIR/." "$kept/"
  echo "windows-stress: the runs that went wrong are kept in $kept" >&2
fi
exit "$failed"

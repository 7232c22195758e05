#!/usr/bin/env bash
# Measures the plugin against the public tools that do the same work: process
# start against /bin/true and `curl --version`, one `show` and a 10,000-line
# `list` against `curl -s` of the same request, and the CPU time of a
# one-minute `check-phase` wait. Prints each figure beside its target with
# PASS or MISS; the exit status is 1 when any target is missed.
#
# Timings on a shared machine are noisy: each comparison runs in rounds that
# alternate the commands, and the median of the rounds is reported.
# BENCH_ROUNDS (default 15) and BENCH_WAIT (default 1m) change the effort.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${BENCH_ROUNDS:-15}
wait_for=${BENCH_WAIT:-1m}
deployments=10000

# --- tools and build ---------------------------------------------------------

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  echo "bench: installing ${missing[*]}" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

scripts/install-deps.sh
install_missing time curl
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target sorvane sorvane-sim >/dev/null

plugin=$PWD/build/bin/sorvane

# --- a throw-away session and a simulator with many deployments ---------------

# shellcheck source=scripts/lib/session.sh
. scripts/lib/session.sh
session_begin
session_login
auth="bearer $session_token"
space=$session_space
session_sim --quiet --seed=$deployments --seed-space="$space"
collection="$CV_SORVANE_ENDPOINT/v1/$space/update/"

# The request the plugin makes, with its headers (see CORVALA_TRACE=true).
curl_get=(curl -s -L -H 'Accept: application/json' -H "Authorization: $auth" -H 'Accept-Language: en')

# --- measuring ------------------------------------------------------------------

# Mean wall milliseconds of one run of the command, over `reps` runs.
batch_ms() {
  local reps=$1 i start
  shift
  start=$EPOCHREALTIME
  for ((i = 0; i < reps; i++)); do "$@" >/dev/null 2>&1 || true; done
  awk -v s="$start" -v e="$EPOCHREALTIME" -v n="$reps" 'BEGIN { printf "%.3f\n", (e - s) * 1000 / n }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the command under /usr/bin/time; appends "wall_ms peak_kib cpu_ms" to $1.
measure_once() {
  local out=$1 start
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk -v s="$start" -v e="$EPOCHREALTIME" '{ printf "%.3f %d %.0f\n", (e - s) * 1000, $1, ($2 + $3) * 1000 }' \
    "$work/time" >>"$out"
}

column_median() { awk -v c="$1" '{ print $c }' "$2" | median; }

passes=0
misses=0
# verdict VALUE LIMIT: sets $result to PASS when VALUE <= LIMIT (or < LIMIT
# with "strict"), else to MISS, and counts it.
verdict() {
  if awk -v v="$1" -v l="$2" -v strict="${3:-}" 'BEGIN { exit !(strict ? v < l : v <= l) }'; then
    passes=$((passes + 1))
    result=PASS
  else
    misses=$((misses + 1))
    result=MISS
  fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '  %-34s %12s   %s\n' "$@"; }
checked() { printf '  %-34s %12s   %-30s %s\n' "$@"; }

must_work() {
  if ! "$@" >"$work/check" 2>&1; then
    echo "bench: '$*' failed:" >&2
    cat "$work/check" >&2
    exit 1
  fi
}

must_work "$plugin" SendMetadata
must_work "$plugin" show seed-1
must_work "${curl_get[@]}" "$collection"

echo "sorvane benchmarks: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), median of $rounds rounds"

# 1. Process start.
reps=20
: >"$work/true" >"$work/curlv" >"$work/meta"
for ((r = 0; r < rounds; r++)); do
  batch_ms $reps /bin/true >>"$work/true"
  batch_ms $reps curl --version >>"$work/curlv"
  batch_ms $reps "$plugin" SendMetadata >>"$work/meta"
done
t_true=$(median <"$work/true")
t_curlv=$(median <"$work/curlv")
t_meta=$(median <"$work/meta")
echo
echo "1. process start (mean wall time of $reps runs)"
row "/bin/true" "$t_true ms"
row "curl --version" "$t_curlv ms"
verdict "$t_meta" "$(awk -v c="$t_curlv" 'BEGIN { print 1.2 * c }')"
checked "sorvane SendMetadata" "$t_meta ms" "$(ratio "$t_meta" "$t_curlv") x curl (target <= 1.2)" "$result"

# 2. One deployment.
reps=10
: >"$work/curls" >"$work/show"
for ((r = 0; r < rounds; r++)); do
  batch_ms $reps "${curl_get[@]}" "${collection}seed-1/" >>"$work/curls"
  batch_ms $reps "$plugin" show seed-1 >>"$work/show"
done
t_curls=$(median <"$work/curls")
t_show=$(median <"$work/show")
echo
echo "2. show one deployment (mean wall time of $reps runs)"
row "curl -s .../update/seed-1/" "$t_curls ms"
verdict "$t_show" "$(awk -v c="$t_curls" 'BEGIN { print 1.2 * c }')"
checked "sorvane show seed-1" "$t_show ms" "$(ratio "$t_show" "$t_curls") x curl (target <= 1.2)" "$result"

# 3. The whole list.
list_rounds=$(( (rounds + 1) / 2 ))
"${curl_get[@]}" "$collection" >"$work/answer"
size=$(wc -c <"$work/answer")
listed=$("$plugin" list | grep -c 'seed-' || true)
[ "$listed" -eq "$deployments" ] || { echo "bench: list shows $listed of $deployments" >&2; exit 1; }
: >"$work/curll" >"$work/list"
for ((r = 0; r < list_rounds; r++)); do
  measure_once "$work/curll" "${curl_get[@]}" "$collection"
  measure_once "$work/list" "$plugin" list
done
t_curll=$(column_median 1 "$work/curll")
t_list=$(column_median 1 "$work/list")
m_curll=$(column_median 2 "$work/curll")
m_list=$(column_median 2 "$work/list")
c_curll=$(column_median 3 "$work/curll")
c_list=$(column_median 3 "$work/list")
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
limit_kib=$(awk -v b="$size" 'BEGIN { printf "%.0f", 3 * b / 1024 + 16 * 1024 }')
echo
echo "3. list of $deployments deployments (answer $(mib $((size / 1024))), median of $list_rounds runs)"
row "curl -s .../update/" "$t_curll ms" "peak $(mib "$m_curll"), CPU $c_curll ms"
verdict "$t_list" "$(awk -v c="$t_curll" 'BEGIN { print 1.5 * c }')"
checked "sorvane list" "$t_list ms" "$(ratio "$t_list" "$t_curll") x curl (target <= 1.5)" "$result"
row "" "" "(CPU $c_list ms)"
verdict "$m_list" "$limit_kib"
checked "sorvane list, peak memory" "$(mib "$m_list")" "limit 3 x answer + 16 MiB = $(mib "$limit_kib")" "$result"

# 4. A wait that never ends well.
must_work "$plugin" create bench-v1 bench-v2 --label bench-wait --manual
: >"$work/wait"
measure_once "$work/wait" "$plugin" check-phase bench-wait --phase final --wait "$wait_for"
read -r t_wait _ cpu_wait <"$work/wait"
echo
echo "4. check-phase --wait $wait_for on a deployment that never gets there"
row "wall time" "$(awk -v t="$t_wait" 'BEGIN { printf "%.1f s", t / 1000 }')"
verdict "$cpu_wait" 50 strict
checked "CPU time (user + sys)" "$cpu_wait ms" "target < 50 ms" "$result"

echo
echo "$passes PASS, $misses MISS"
[ "$misses" -eq 0 ]

#!/usr/bin/env bash
# Measures the plugin against the public tools that do the same work, and
# prints each figure beside its target with PASS or MISS; the exit status is
# 1 when any target is missed:
#
#   0. the shared libraries the plugin loads (ldd);
#   1. process start: SendMetadata against /bin/true and `curl --version`;
#   2. `show` of one deployment and `list` of 1,000, 10,000 and 100,000
#      against `curl -s` of the same request, both served by a static server
#      (bench/static_server.py) that answers with the stored body the
#      simulator gave, so that the service's own cost stays out of the
#      ratio; the list's peak memory; the list of 100,000 again from a
#      server that sends 100 MB/s, where reading overlaps receiving;
#   3. decoding a 1 MB string of escapes (bench/json_escapes.cpp);
#   4. the CPU time of a one-minute `check-phase` wait on the simulator.
#
# Timings on a shared machine are noisy: each comparison runs in rounds that
# alternate the commands, and the median of the rounds is reported. The
# figures that have a target are gathered in a table at the end.
# BENCH_ROUNDS (default 15) and BENCH_WAIT (default 1m) change the effort;
# BENCH_PLUGIN measures another build of the plugin, an older one say.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${BENCH_ROUNDS:-15}
wait_for=${BENCH_WAIT:-1m}
scales=(1000 10000 100000)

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
install_missing time curl python3
. scripts/lib/ccache.sh
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja $compiler_launcher >/dev/null
cmake --build build --target sorvane sorvane-sim sorvane-bench-json >/dev/null

plugin=${BENCH_PLUGIN:-$PWD/build/bin/sorvane}

# --- a throw-away session, the answers of the simulator, a static server ---

# shellcheck source=scripts/lib/session.sh
. scripts/lib/session.sh
session_begin
session_login
auth="bearer $session_token"
space=$session_space
list_path="/v1/$space/update/"
show_path="${list_path}seed-1/"

# The request the plugin makes, with its headers (see CORVALA_TRACE=true).
curl_get=(curl -s -L -H 'Accept: application/json' -H "Authorization: $auth" -H 'Accept-Language: en')

# The simulator's answers, kept: the list of the first scale and one
# deployment; the longer lists repeat its members (bench/scale_list.py),
# since seeding many deployments takes the simulator long.
session_sim --quiet --seed="${scales[0]}" --seed-space="$space"
"${curl_get[@]}" "$CV_SORVANE_ENDPOINT$list_path" >"$work/list-${scales[0]}.json"
"${curl_get[@]}" "$CV_SORVANE_ENDPOINT$show_path" >"$work/show.json"
session_sim_stop
for n in "${scales[@]:1}"; do
  python3 bench/scale_list.py "$work/list-${scales[0]}.json" "$n" "$work/list-$n.json"
done

# static_server N [OPTION]: serves the list of N and the one deployment
# (OPTION --rate=BYTES_PER_SECOND slows the answers down); sets $endpoint.
# The servers end with the session.
static_server() {
  rm -f "$work/static-port"
  python3 bench/static_server.py ${2:+"$2"} "$work/static-port" "$list_path=$work/list-$1.json" \
    "$show_path=$work/show.json" >"$work/static.log" 2>&1 &
  static_pids+=("$!")
  for _ in $(seq 300); do [ -s "$work/static-port" ] && break; sleep 0.1; done
  [ -s "$work/static-port" ] || { cat "$work/static.log"; exit 1; }
  endpoint="http://127.0.0.1:$(cat "$work/static-port")"
}
static_pids=()
stop_static_servers() { kill "${static_pids[@]}" 2>/dev/null || true; }
trap 'stop_static_servers; session_end' EXIT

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
summary=()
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
# summarize MEASURE FIGURE TARGET: a row of the closing table, with $result.
summarize() { summary+=("$(printf '  %-40s %14s   %-24s %s' "$1" "$2" "$3" "$result")"); }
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

static_server "${scales[1]}"
export CV_SORVANE_ENDPOINT=$endpoint
must_work "$plugin" SendMetadata
must_work "$plugin" show seed-1
must_work "${curl_get[@]}" "$endpoint$list_path"

echo "sorvane benchmarks: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), median of $rounds rounds"

# 0. What every start loads.
libraries=$(ldd "$plugin" | wc -l)
echo
echo "0. shared libraries the plugin loads (ldd)"
verdict "$libraries" 8
checked "sorvane" "$libraries" "target <= 8" "$result"
summarize "shared libraries of the plugin" "$libraries" "<= 8"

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
verdict "$t_meta" "$(awk -v c="$t_curlv" 'BEGIN { print 0.5 * c }')"
checked "sorvane SendMetadata" "$t_meta ms" "$(ratio "$t_meta" "$t_curlv") x curl (target <= 0.5)" "$result"
summarize "SendMetadata / curl --version" "$(ratio "$t_meta" "$t_curlv") x" "<= 0.5 x"

# 2. One deployment, from the static server.
reps=10
: >"$work/curls" >"$work/show"
for ((r = 0; r < rounds; r++)); do
  batch_ms $reps "${curl_get[@]}" "$endpoint$show_path" >>"$work/curls"
  batch_ms $reps "$plugin" show seed-1 >>"$work/show"
done
t_curls=$(median <"$work/curls")
t_show=$(median <"$work/show")
echo
echo "2. show one deployment, static server (mean wall time of $reps runs)"
row "curl -s .../update/seed-1/" "$t_curls ms"
verdict "$t_show" "$(awk -v c="$t_curls" 'BEGIN { print 0.7 * c }')"
checked "sorvane show seed-1" "$t_show ms" "$(ratio "$t_show" "$t_curls") x curl (target <= 0.7)" "$result"
summarize "show / curl -s of the same request" "$(ratio "$t_show" "$t_curls") x" "<= 0.7 x"

# 3. The whole list at each scale, from the static server.
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
list_rounds=$(( (rounds + 1) / 2 ))
declare -A t_list
for n in "${scales[@]}"; do
  static_server "$n"
  export CV_SORVANE_ENDPOINT=$endpoint
  size=$(wc -c <"$work/list-$n.json")
  listed=$("$plugin" list | grep -c 'seed-' || true)
  [ "$listed" -eq "$n" ] || { echo "bench: list shows $listed of $n" >&2; exit 1; }
  : >"$work/curll" >"$work/list"
  for ((r = 0; r < list_rounds; r++)); do
    measure_once "$work/curll" "${curl_get[@]}" "$endpoint$list_path"
    measure_once "$work/list" "$plugin" list
  done
  t_curll=$(column_median 1 "$work/curll")
  t_list[$n]=$(column_median 1 "$work/list")
  m_curll=$(column_median 2 "$work/curll")
  m_list=$(column_median 2 "$work/list")
  c_curll=$(column_median 3 "$work/curll")
  c_list=$(column_median 3 "$work/list")
  echo
  echo "3. list of $n deployments, static server (answer $(mib $((size / 1024))), median of $list_rounds runs)"
  row "curl -s .../update/" "$t_curll ms" "peak $(mib "$m_curll"), CPU $c_curll ms"
  if [ "$n" -ge 10000 ]; then
    verdict "${t_list[$n]}" "$(awk -v c="$t_curll" 'BEGIN { print 2 * c }')"
    checked "sorvane list" "${t_list[$n]} ms" "$(ratio "${t_list[$n]}" "$t_curll") x curl (target <= 2)" "$result"
    summarize "list $n / curl" "$(ratio "${t_list[$n]}" "$t_curll") x" "<= 2 x"
  else
    row "sorvane list" "${t_list[$n]} ms" "$(ratio "${t_list[$n]}" "$t_curll") x curl"
  fi
  row "" "" "(peak $(mib "$m_list"), CPU $c_list ms)"
  if [ "$n" -eq 100000 ]; then
    limit_kib=$(awk -v b="$size" 'BEGIN { printf "%.0f", 2 * b / 1024 + 16 * 1024 }')
    verdict "$m_list" "$limit_kib"
    checked "sorvane list, peak memory" "$(mib "$m_list")" "limit 2 x answer + 16 MiB = $(mib "$limit_kib")" "$result"
    summarize "peak memory, list 100000" "$(mib "$m_list")" "<= $(mib "$limit_kib")"
    growth=$(ratio "${t_list[100000]}" "${t_list[10000]}")
    verdict "$growth" 10.5
    checked "sorvane list, 100,000 / 10,000" "$growth x" "target <= 10.5" "$result"
  fi
done

# 3b. The longest list over a slower link: the reading overlaps receiving.
n=${scales[2]}
static_server "$n" --rate=100000000
export CV_SORVANE_ENDPOINT=$endpoint
: >"$work/curll" >"$work/list"
slow_rounds=$(( (list_rounds + 1) / 2 ))
for ((r = 0; r < slow_rounds; r++)); do
  measure_once "$work/curll" "${curl_get[@]}" "$endpoint$list_path"
  measure_once "$work/list" "$plugin" list
done
t_curll=$(column_median 1 "$work/curll")
t_slow=$(column_median 1 "$work/list")
echo
echo "3b. list of $n deployments, static server sending 100 MB/s (median of $slow_rounds runs)"
row "curl -s .../update/" "$t_curll ms"
row "sorvane list" "$t_slow ms" "$(ratio "$t_slow" "$t_curll") x curl"

# 4. Decoding a string of escapes.
t_escapes=$(build/bin/sorvane-bench-json 1000000 9)
echo
echo "4. decoding a 1 MB string of escapes (median of 9)"
verdict "$t_escapes" 20
checked "base::json::Decode" "$t_escapes ms" "target <= 20 ms" "$result"

# 5. A wait that never ends well, on the simulator.
rm -f "$work/port"
session_sim --quiet
must_work "$plugin" create bench-v1 bench-v2 --label bench-wait --manual
: >"$work/wait"
measure_once "$work/wait" "$plugin" check-phase bench-wait --phase final --wait "$wait_for"
read -r t_wait _ cpu_wait <"$work/wait"
echo
echo "5. check-phase --wait $wait_for on a deployment that never gets there"
row "wall time" "$(awk -v t="$t_wait" 'BEGIN { printf "%.1f s", t / 1000 }')"
verdict "$cpu_wait" 50 strict
checked "CPU time (user + sys)" "$cpu_wait ms" "target < 50 ms" "$result"

echo
echo "Targets"
printf '  %-40s %14s   %-24s %s\n' "Measure" "Figure" "Target" ""
printf '%s\n' "${summary[@]}"
echo
echo "$passes PASS, $misses MISS"
[ "$misses" -eq 0 ]

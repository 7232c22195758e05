#!/usr/bin/env bash
# Peak memory (max RSS, from /usr/bin/time) of the plugin against answers
# that are too long for it, from a local python3 server:
#
# 1. `service-info` against a body that arrives fast and never ends: it must
#    end on the body limit (256 MiB), with status 1, long before the time
#    limit;
# 2. `list` whose answer is 200 MB without a Content-Length (one deployment
#    with a 200 MB description, which the list decodes but does not show):
#    the answer and the decoded description, twice the answer at most;
# 3. `show` of that deployment, answered with a Content-Length (output to
#    /dev/null): the same answer printed whole. Reported without a target:
#    printing a long field costs several copies of it.
#
# Prints each figure beside its target with PASS or MISS; the exit status is
# 1 when any target is missed. BENCH_ROUNDS (default 3) runs of each are made
# and the median reported; BENCH_ANSWER_MB (default 200) sets the size of the
# long answer and BENCH_TIME_LIMIT (default 2m) the commands' time limit;
# BENCH_PLUGIN measures another build of the plugin, an older one say.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${BENCH_ROUNDS:-3}
answer_mb=${BENCH_ANSWER_MB:-200}
time_limit=${BENCH_TIME_LIMIT:-2m}

if ! [ -x /usr/bin/time ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  echo "bench: installing time" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends time >/dev/null
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target sorvane >/dev/null

plugin=${BENCH_PLUGIN:-$PWD/build/bin/sorvane}
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" CORVALA_COLOR=false
unset CF_HOME CORVALA_HOME CORVALA_TRACE CF_TRACE CV_SORVANE_ENDPOINT LANG LC_ALL LC_MESSAGES
mkdir -p "$HOME/.cf"
cp tests/vectors/cf_config_example_logged_in.json "$HOME/.cf/config.json"

# GET /v1/info/ answers a JSON text that never ends, as fast as it is read;
# every other GET answers one deployment of about BENCH_ANSWER_MB MB, the
# list as its only member and until the connection closes.
cat >"$work/server.py" <<'PYTHON'
import http.server, os, sys

port_file, megabytes = sys.argv[1], int(sys.argv[2])
head = b'{"_id":"big","label":"big","description":"'
tail = b'"}'
filler = b"y" * (megabytes * 1000 * 1000 - len(head) - len(tail))
block = b"x" * (1 << 20)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        try:
            if self.path == "/v1/info/":
                self.end_headers()
                self.wfile.write(b'{"version":"')
                while True:
                    self.wfile.write(block)
            pieces = [head, filler, tail]
            if self.path.endswith("/update/"):
                pieces = [b'{"big":'] + pieces + [b"}"]
            else:
                self.send_header("Content-Length", str(sum(len(p) for p in pieces)))
            self.end_headers()
            for piece in pieces:
                self.wfile.write(piece)
        except OSError:
            pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
PYTHON
python3 "$work/server.py" "$work/port" "$answer_mb" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/server.log"; exit 1; }
export CV_SORVANE_ENDPOINT="http://127.0.0.1:$(cat "$work/port")"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# measure ARGS...: runs the plugin `rounds` times under /usr/bin/time, each
# line of $work/runs holding "wall_ms peak_kib status"; the last run's output
# stays in $work/out. Sets $peak and $wall to the medians.
measure() {
  local r start status
  : >"$work/runs"
  for ((r = 0; r < rounds; r++)); do
    start=$EPOCHREALTIME
    status=0
    /usr/bin/time -f '%M' -o "$work/time" "$plugin" "$@" -timeout "$time_limit" >"$work/out" 2>&1 || status=$?
    awk -v s="$start" -v e="$EPOCHREALTIME" -v st="$status" \
      '/^[0-9]+$/ { printf "%.0f %d %d\n", (e - s) * 1000, $1, st }' "$work/time" >>"$work/runs"
  done
  peak=$(awk '{ print $2 }' "$work/runs" | median)
  wall=$(awk '{ print $1 }' "$work/runs" | median)
}
# ending STATUS: how many runs ended with it.
ending() { awk -v st="$1" '$3 == st' "$work/runs" | wc -l; }

passes=0
misses=0
# verdict VALUE LIMIT: sets $result to PASS when VALUE <= LIMIT, else MISS.
verdict() {
  if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; then
    passes=$((passes + 1))
    result=PASS
  else
    misses=$((misses + 1))
    result=MISS
  fi
}
row() { printf '  %-30s %12s   %-34s %s\n' "$@"; }

answer_kib=$((answer_mb * 1000 * 1000 / 1024))
echo "sorvane memory against long answers: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), median of $rounds runs"

# 1. An answer that never ends.
measure service-info
ended=$(ending 1)
echo
echo "1. service-info against a body that never ends (time limit $time_limit)"
echo "   last output: $(grep -v '^$' "$work/out" | tail -n 1)"
verdict $((rounds - ended)) 0
row "runs ending with status 1" "$ended of $rounds" "all" "$result"
limited=$(grep -c 'larger than 256 MiB' "$work/out" || true)
verdict $((1 - limited)) 0
row "last run ends on the limit" "$limited" "1" "$result"
verdict "$peak" $(((256 + 64) * 1024))
row "peak memory" "$(mib "$peak")" "limit 256 MiB + 64 MiB" "$result"
verdict "$wall" 30000
row "wall time" "$wall ms" "limit 30 s" "$result"

# 2 and 3. One long answer, decoded and printed.
measure list
ok=$(ending 0)
echo
echo "2. list of one deployment with a long description (answer $(mib "$answer_kib"), length unannounced)"
verdict $((rounds - ok)) 0
row "runs ending with status 0" "$ok of $rounds" "all" "$result"
verdict "$peak" $((answer_kib * 2 + 16 * 1024))
row "peak memory" "$(mib "$peak")" "limit 2 x answer + 16 MiB" "$result"
row "wall time" "$wall ms" "" ""

measure show big
ok=$(ending 0)
echo
echo "3. show of that deployment, length announced, printed whole"
verdict $((rounds - ok)) 0
row "runs ending with status 0" "$ok of $rounds" "all" "$result"
row "peak memory" "$(mib "$peak")" "(no target)" ""
row "wall time" "$wall ms" "" ""

echo
echo "$passes PASS, $misses MISS"
[ "$misses" -eq 0 ]

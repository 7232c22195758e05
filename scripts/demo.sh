#!/bin/sh
# Installs what is missing, builds the plugin, the small host and the
# service simulator, and walks real deployments through the plugin in a
# throw-away home directory. The simulator's web page shows them live; with
# --keep the simulator stays up after the walk, until Ctrl-C, so that the
# page can be watched and commands tried by hand.
set -eu
cd "$(dirname "$0")/.."

keep=false
case "${1:-}" in
  "") ;;
  --keep) keep=true ;;
  *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target sorvane corvala sorvane-sim

# shellcheck source=scripts/lib/session.sh
. scripts/lib/session.sh
session_begin

heading() { printf '\n== %s\n' "$1"; }
# Runs `corvala sorvane ARGS...`, showing the command, its output and its
# exit status; a command that is not built yet is skipped with a note.
sorvane() {
  printf '$ corvala sorvane %s\n' "$*"
  set +e
  build/bin/corvala sorvane "$@" >"$work/out" 2>&1
  status=$?
  set -e
  if grep -q "is not implemented yet" "$work/out"; then
    echo "(skipped: this command is not built yet)"
  else
    cat "$work/out"
    echo "(exit status $status)"
  fi
}

heading "the plugin's answer to the host's metadata request"
build/bin/sorvane SendMetadata | head -c 300
echo "..."

heading "the host shows the plugin's commands"
build/bin/corvala help sorvane | head -16
echo "..."

heading "no Cloud Foundry session yet"
sorvane list

heading "a throw-away session and a local Sorvane service"
session_login
# One simulated minute passes every six seconds.
session_sim --time-scale=10 --abort-seconds=1
cat "$work/sim.out"
echo "CV_SORVANE_ENDPOINT=$CV_SORVANE_ENDPOINT"
page="$CV_SORVANE_ENDPOINT/ui/"
echo "Open $page in a browser to watch the deployments; it asks once for the session's token, in $work/token."

heading "the service"
sorvane service-info

heading "an automatic deployment and a manual one"
sorvane create web-v1 web-v2 --label web-v2 --rampup 2m --test 5m --rampdown 1m
sorvane create api-v1 api-v2 --label api-v2 --manual --algorithm rorb -d "api rollout"
sorvane list
sorvane show web-v2

heading "wait until the automatic one is in its test phase"
sorvane check-phase web-v2 --phase test --wait 1m

heading "advance the manual one, pause it and resume it"
sorvane advance api-v2
sorvane pause api-v2
sorvane resume api-v2
sorvane show api-v2

heading "roll the manual one back"
sorvane rollback api-v2
sorvane check-status api-v2 --status rolled_back --wait 30s

heading "wait for the automatic one to complete"
sorvane check-status web-v2 --status completed --wait 1m

heading "clean up"
sorvane delete api-v2
sorvane delete web-v2
sorvane list -q

if [ "$keep" = false ]; then
  heading "the service's log"
  session_sim_stop
  cat "$work/sim.log"
  exit 0
fi

heading "one more deployment, to watch on the page"
sorvane create shop-v1 shop-v2 --label shop-v2 --rampup 10m --test 30m --rampdown 10m

heading "the simulator keeps running"
cat <<EOF
The web page: $page
It asks once for a token: paste the one in $work/token.
Try commands by hand in another terminal, in this session:

  export HOME='$HOME' CORVALA_COLOR=false CV_SORVANE_ENDPOINT='$CV_SORVANE_ENDPOINT'
  $(pwd)/build/bin/corvala sorvane list
  $(pwd)/build/bin/corvala sorvane create web-v1 web-v2 --label mine --manual

Press Ctrl-C to stop the simulator; the session goes with it.
EOF
# A background job of a script does not see the terminal's Ctrl-C: the
# script takes it, and its exit stops the simulator (session_end).
trap 'echo; echo "demo: stopping the simulator"; exit 0' INT TERM
wait "$sim_pid" || true

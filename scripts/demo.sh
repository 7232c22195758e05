#!/bin/sh
# Installs what is missing, builds the plugin, the small host and the
# service simulator, and walks real deployments through the plugin in a
# throw-away home directory.
set -eu
cd "$(dirname "$0")/.."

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

heading "the service's log"
session_sim_stop
cat "$work/sim.log"

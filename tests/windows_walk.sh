#!/bin/sh
# A walk like the demo's, once with the Linux plugin and host and once with
# the Windows ones under Wine, each against a fresh simulator: what the user
# reads must be the same, but for the identifiers and instants each
# simulator makes up. Run from the repository root after both builds
# (scripts/test-windows.sh does); the two outputs stay in build-win/walk.*.
set -eu
cd "$(dirname "$0")/.."

. scripts/lib/wine.sh
. scripts/lib/session.sh
session_begin
session_login
# Both builds' runs read the same home.
session_home_for_wine

# walk OUTPUT HOST...: the steps, each with its output and exit status.
walk() {
  out=$1
  shift
  rm -f "$work/port"
  session_sim --abort-seconds=0 --time-scale=0.001
  : >"$out"
  for step in \
    "service-info" \
    "create web-v1 web-v2 --label web-v2 --rampup 2m --test 5m --rampdown 1m" \
    "create api-v1 api-v2 --label api-v2 --manual --algorithm rorb -d api-rollout" \
    "create app-v1 app-v2 --label quiet-one -q" \
    "create café-v1 café-v2 --label café-été --manual" \
    "show café-été" \
    "list" \
    "show web-v2" \
    "advance api-v2" \
    "pause api-v2" \
    "resume api-v2" \
    "show api-v2" \
    "check-phase api-v2 --phase rampup" \
    "check-status web-v2 --status in_progress --wait 5s" \
    "rollback api-v2" \
    "delete api-v2" \
    "delete web-v2" \
    "list -q" \
    "list -f quiet" \
    "show nothing-of-that-name" \
    "check-phase web-v2 --phase nonsense" \
    "no-such-command"; do
    printf '$ corvala sorvane %s\n' "$step" >>"$out"
    attempt=1
    while :; do
      set +e
      # shellcheck disable=SC2086 # the step's words
      "$@" sorvane $step >"$work/step" 2>&1
      status=$?
      set -e
      # Now and then Wine fails to bring up the plugin's process: it dies in
      # Wine's own start-up, before any code of ours, and the host reports
      # ERROR_INTERNAL_ERROR (1359). The plugin never ran: run the step again.
      if [ "$status" -eq 1 ] && [ "$attempt" -lt 3 ] && grep -q '^corvala: fork/exec .*: error 1359$' "$work/step"; then
        echo "windows-walk: Wine could not start the plugin for \"$step\"; once more" >&2
        attempt=$((attempt + 1))
        continue
      fi
      break
    done
    cat "$work/step" >>"$out"
    echo "(exit status $status)" >>"$out"
  done
  session_sim_stop
}

# Identifiers and instants, and the times that pass while a command runs,
# which is longer under Wine.
normalized() {
  sed -E -e 's/completed in [0-9]+s/completed in <seconds>/' -e 's/[0-9]+% of/<n>% of/' -e 's/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/<id>/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})/<instant>/g' \
    -e 's/127\.0\.0\.1:[0-9]+/127.0.0.1:<port>/g' "$1"
}

walk build-win/walk.linux build/bin/corvala
# Wine reads the command line in the character set LC_CTYPE names.
walk build-win/walk.windows env LC_CTYPE=C.UTF-8 setarch -R "$wine" build-win/bin/corvala.exe
if ! normalized build-win/walk.linux >"$work/linux" || ! normalized build-win/walk.windows >"$work/windows" ||
  ! diff -u "$work/linux" "$work/windows"; then
  echo "windows-walk: the Windows plugin's walk differs from the Linux plugin's (above)" >&2
  exit 1
fi
echo "windows-walk: $(grep -c '^\$ ' build-win/walk.linux) commands, the same output from both builds"

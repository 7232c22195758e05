# A throw-away session for the scripts that run the plugin against the
# simulator (scripts/demo.sh, bench/run.sh). Sourced from the repository
# root, after the build; POSIX sh.
#
#   session_begin        a work directory ($work, removed at exit), a new
#                        empty home and none of the user's settings
#   session_login        a logged-in Cloud Foundry session in that home;
#                        sets $session_token and $session_space
#   session_home_for_wine  names the session's home to Windows programs
#   session_sim ARGS...  starts build/bin/sorvane-sim with ARGS on a free
#                        port, accepting the session's token, and points
#                        the plugin at it (CV_SORVANE_ENDPOINT); its
#                        output goes to $work/sim.out and $work/sim.log
#   session_sim_stop     stops the simulator and waits for it

session_begin() {
  work=$(mktemp -d)
  sim_pid=""
  trap session_end EXIT
  export HOME="$work/home" CORVALA_COLOR=false
  mkdir -p "$HOME"
  unset CF_HOME CORVALA_HOME CORVALA_TRACE CF_TRACE CV_SORVANE_ENDPOINT LANG LC_ALL LC_MESSAGES
}

session_end() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

# shellcheck disable=SC2034 # session_space is for the scripts that source this
session_login() {
  mkdir -p "$HOME/.cf"
  cp tests/vectors/cf_config_example_logged_in.json "$HOME/.cf/config.json"
  session_token=$(sed -n 's/.*"AccessToken": *"bearer \([^"]*\)".*/\1/p' "$HOME/.cf/config.json")
  session_space=$(sed -n '/"SpaceFields"/,/}/s/.*"Guid": *"\([^"]*\)".*/\1/p' "$HOME/.cf/config.json")
  # The simulator reads the token from a file that only we can read, not
  # from its command line, which every user's process list shows.
  (umask 077 && printf '%s\n' "$session_token" >"$work/token")
}

# Wine hides HOME from Windows programs: the session's home is named
# through CF_HOME (the session reader takes HOME/.cf/config.json, the reader
# of the space and locale HOME/config.json) and CORVALA_HOME.
session_home_for_wine() {
  cp "$HOME/.cf/config.json" "$HOME/config.json"
  export CF_HOME="$HOME" CORVALA_HOME="$HOME"
}

session_sim() {
  build/bin/sorvane-sim --port=0 --port-file="$work/port" --token-file="$work/token" "$@" \
    >"$work/sim.out" 2>"$work/sim.log" &
  sim_pid=$!
  # A simulator seeded with many deployments takes a few seconds to start.
  for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { cat "$work/sim.log"; exit 1; }
  CV_SORVANE_ENDPOINT="http://127.0.0.1:$(cat "$work/port")"
  export CV_SORVANE_ENDPOINT
}

session_sim_stop() {
  kill "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=""
}

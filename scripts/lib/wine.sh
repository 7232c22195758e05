# Running the Windows build under Wine; sourced from the repository root.
# A prefix of the project's own under the home directory (kept between
# runs: making one takes a while), without Wine's add-on installers, and a
# wine server that stays 5 minutes after the last program ends, which makes
# each start quick. It ends by itself: ending it here would take with it the
# programs of another run using the same prefix. POSIX sh.
#
# The server and Wine's own services (started by the first Windows program
# that finds no server) keep that program's standard handles open for as
# long as they live, so a pipe given to it would end only when the server
# does (tests/wine_server_pipe.sh shows it). They start here, with none of
# our descriptors, and no quiet spell within a run outlasts them.
#
#   wine_run PROGRAM.exe ARGS...   runs a Windows program
wine=${WINE:-/usr/lib/wine/wine64}
WINEPREFIX=${SORVANE_WINEPREFIX:-$HOME/.cache/sorvane-win/wineprefix}
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINE="$wine" WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$WINEPREFIX"
wineserver=$(dirname "$wine")/wineserver
"$wineserver" -p300 </dev/null >/dev/null 2>&1 || true
# Retried: now and then Wine cannot bring up a program (see the walk).
for _ in 1 2 3; do "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 && break; done

wine_run() {
  "$wine" "$@"
}

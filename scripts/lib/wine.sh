# Running the Windows build under Wine; sourced from the repository root.
# A prefix of the project's own under the home directory (kept between
# runs: making one takes a while), without Wine's add-on installers, and a
# wine server kept running while the script runs, which makes each start
# quick. POSIX sh.
#
#   wine_run PROGRAM.exe ARGS...   runs a Windows program
wine=${WINE:-/usr/lib/wine/wine64}
WINEPREFIX=${SORVANE_WINEPREFIX:-$HOME/.cache/sorvane-win/wineprefix}
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINE="$wine" WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$WINEPREFIX"
wineserver=$(dirname "$wine")/wineserver
"$wineserver" -p 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT

wine_run() {
  "$wine" "$@"
}

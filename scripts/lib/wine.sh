# Running the Windows build under Wine; sourced from the repository root.
# A prefix of the project's own under the home directory (kept between
# runs: making one takes a while), without Wine's add-on installers, and a
# wine server that stays a while after the last program ends, which makes
# each start quick. It ends by itself: ending it here would take with it the
# programs of another run using the same prefix. POSIX sh.
#
#   wine_run PROGRAM.exe ARGS...   runs a Windows program
wine=${WINE:-/usr/lib/wine/wine64}
WINEPREFIX=${SORVANE_WINEPREFIX:-$HOME/.cache/sorvane-win/wineprefix}
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINE="$wine" WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$WINEPREFIX"
wineserver=$(dirname "$wine")/wineserver
"$wineserver" -p30 2>/dev/null || true

wine_run() {
  "$wine" "$@"
}

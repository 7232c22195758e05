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
# Debian's Wine comes without its preloader, so the address space Windows
# programs need is reserved only after the C library has placed its heap,
# at a random address within 1 GiB above the loader. About one process in
# 700 finds the heap where Windows keeps its shared user data (0x7ffe0000)
# and ends with status 1 before any of its code runs ("failed to map the
# shared user data", an error class WINEDEBUG=-all hides); a program that
# starts another sees ERROR_INTERNAL_ERROR (1359). So every Windows program
# runs with the address layout fixed (setarch -R, which its children
# inherit): the heap then starts right above the loader, the same in every
# run. tests/wine_address_layout.sh counts the failures with and without.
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
wine_run() {
  setarch -R "$wine" "$@"
}
wine_run cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true

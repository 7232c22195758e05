#!/bin/sh
# Shows, with a program of Wine's own, why the scripts and tests here start
# the wine server themselves, with nothing of theirs open, before any
# Windows program: a Windows program that finds no server running starts
# one, and the server keeps that program's standard error open for as long
# as the server lives. A reader of that pipe (a test's harness, a pipeline
# with 2>&1) sees its end only when the server ends, well after the program
# did. Run from the repository root, after scripts/build-windows.sh; uses a
# throw-away copy of the project's Wine prefix, which has a server of its
# own.
set -eu
cd "$(dirname "$0")/.."

. scripts/lib/wine.sh
copy=$(mktemp -d)
# Hard links make the copy quick; Wine replaces a file it changes.
cp -al "$WINEPREFIX/." "$copy/"
WINEPREFIX=$copy
export WINEPREFIX
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$copy"' EXIT

# ms_until_end: milliseconds until the pipe of a short Windows program's
# output and error reaches its end.
ms_until_end() {
  start=$(date +%s%N)
  wine_run cmd.exe /c echo hello 2>&1 | cat >/dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}

# fresh: no server runs for the prefix.
fresh() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
}

fresh
alone=$(ms_until_end)
fresh
"$wineserver" -p10 </dev/null >/dev/null 2>&1
server_first=$(ms_until_end)
fresh
"$wineserver" -p10 </dev/null >/dev/null 2>&1
wine_run cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
both_first=$(ms_until_end)
echo "wine-server-pipe: the output of a short program ends after ${alone} ms when it starts the server itself," \
  "${server_first} ms when the server was started beforehand (persisting 10 s), and ${both_first} ms when a first" \
  "program with no pipes of ours started Wine's services too"

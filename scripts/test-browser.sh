#!/bin/sh
# Runs the browser tests of the simulator's page (tests/browser/): headless
# Chromium, driven through Selenium, against the simulator and the plugin
# of the build in build/. Installs what the build lacks and then Debian's
# chromium, chromium-driver and python3-selenium
# (scripts/install-deps.sh --browser); where those cannot be installed, it
# says so on one line and ends with status 0: the tests are skipped, not
# failed. Arguments go to tests/browser/run.py (-k PATTERN,
# --update-readme-screenshot, ...).
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh
. scripts/lib/ccache.sh
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja $compiler_launcher -DSORVANE_WERROR=ON >/dev/null
cmake --build build --target sorvane corvala sorvane-sim

skip() {
  echo "test-browser: browser tests skipped: $1"
  exit 0
}

# The build's own packages are in by now: what is missing here is the
# browser's.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! scripts/install-deps.sh --browser </dev/null >"$log" 2>&1; then
  skip "chromium, chromium-driver and python3-selenium could not be installed ($(grep . "$log" | tail -n 1))"
fi
# python3 on PATH may be another interpreter than Debian's, without Selenium.
for tool in /usr/bin/chromium /usr/bin/chromedriver /usr/bin/python3; do
  [ -x "$tool" ] || skip "$tool is missing after installing the browser's packages"
done
/usr/bin/python3 -c "import selenium" 2>/dev/null || skip "/usr/bin/python3 has no selenium module"

/usr/bin/python3 tests/browser/run.py --build-dir build --out build/browser-tests "$@"

#!/bin/sh
# Installs the Debian packages the build and the tests need, only those
# missing; then builds, once per version, the libraries the Linux programs
# link statically (scripts/native-deps.sh). The build itself fetches and
# builds nothing: this is the one step that does.
set -eu

packages="cmake ninja-build g++ pkg-config libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev \
libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev libsimdjson-dev curl ca-certificates dpkg-dev file \
clang-16 libclang-rt-16-dev ccache"
# The packaging test (tests/install_test.sh) checks the .deb packages with
# lintian.
packages="$packages lintian"
for option in "$@"; do
  case "$option" in
    # The Windows build (scripts/build-windows.sh): the cross compiler with
    # std::thread, zlib for it, Wine to run what it builds, and GoogleTest's
    # sources to cross-build.
    --windows) packages="$packages g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest" ;;
    # The browser tests of the simulator's page (scripts/test-browser.sh).
    --browser) packages="$packages chromium chromium-driver python3-selenium" ;;
    *) echo "usage: $0 [--windows] [--browser]" >&2; exit 2 ;;
  esac
done

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

install_missing() {
  [ -z "$missing" ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
      echo "install-deps: missing packages:$missing (run as root to install them)" >&2
      exit 1
    fi
  else
    SUDO=""
  fi

  echo "install-deps: installing$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

install_missing
"$(dirname "$0")/native-deps.sh" >/dev/null

#!/usr/bin/env bash
# The Windows build: installs the cross toolchain and the libraries built for Windows (see
# install-windows-deps.sh), builds the `windows` preset and runs its tests under Wine. Wine gets a
# fresh prefix for each run, prepared once by wineboot on a virtual display (Xvfb) of its own;
# the display and Wine's server are stopped again at the end, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-windows-deps.sh
# The test of the program's stream under Wine is a Linux program, since the clients it runs and
# the card check are Linux's: the Linux release build makes it, configured here if it is not yet.
bash scripts/install-deps.sh

echo "=== windows: the Linux-built test of the program under Wine"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target windows_program_test

echo "=== windows: build"
cmake --preset windows >/dev/null
cmake --build --preset windows

echo "=== windows: test"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display=
if ! read -r -t 30 display <"$work/display" || [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

# The same settings as the test preset's, for the preparation of the prefix.
export WINEARCH=win64 WINEDEBUG=-all WINEPREFIX="$root/build/windows/wine"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One server for the whole run, rather than one started and stopped around every test.
/usr/lib/wine/wineserver -p
# Mono and Gecko are not needed; without them wineboot does not offer to download them.
WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init

ctest --preset windows -j 2

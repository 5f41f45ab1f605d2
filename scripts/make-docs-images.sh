#!/usr/bin/env bash
# Makes the README's pictures: docs/window.png, the program's window on a virtual display of its
# own, and docs/frame.png, one frame of its stream.
#
#   bash scripts/make-docs-images.sh [BUILD_DIR]
#
# Builds the release program if needed (with the release preset, or in BUILD_DIR), then runs it,
# so port 8082 must be free. Needs Xvfb, xdotool, xwininfo and ffmpeg, which
# scripts/install-deps.sh installs. Everything it starts is stopped when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8082
address=http://127.0.0.1:$port

die() {
  echo "make-docs-images: $*" >&2
  exit 1
}

for tool in Xvfb xdotool xwininfo ffmpeg; do
  command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done

if [ $# -gt 0 ]; then
  build=$1
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target zembroview
else
  build=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release --target zembroview
fi
program=$build/app/zembroview

# The program would start, fail to listen and wait on its error message, so a taken port is
# reported here first.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  die "port $port is taken (another Zembroview?): stop whatever listens there and run again"
fi

work=$(mktemp -d)
xvfb=
app=
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$app" ] || wait "$app" 2>/dev/null || true
  [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to `seconds` for `command...` to succeed, checking ten times a second.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# A display of our own: Xvfb picks a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_ready() { grep -q '^[0-9]' "$work/display"; }
wait_for 10 display_ready || {
  cat "$work/xvfb.log" >&2
  die "Xvfb did not start"
}
display=:$(head -n1 "$work/display")
echo "display $display"

env -u WAYLAND_DISPLAY DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
  "$program" >"$work/out" 2>"$work/err" &
app=$!
serving() {
  kill -0 "$app" 2>/dev/null || return 0  # ended: stop waiting, reported below
  grep -q "$address" "$work/out"
}
if ! wait_for 15 serving || ! kill -0 "$app" 2>/dev/null; then
  cat "$work/err" >&2
  die "the program did not start serving on port $port (is the port taken?)"
fi

window_shown() { xdotool search --onlyvisible --name '^Zembroview 8082$' >"$work/window"; }
DISPLAY=$display wait_for 15 window_shown || die "the window did not appear"
window=$(head -n1 "$work/window")
geometry() { DISPLAY=$display xwininfo -id "$window" | sed -n "s/^ *$1: *\([0-9]*\).*/\1/p"; }
x=$(geometry 'Absolute upper-left X')
y=$(geometry 'Absolute upper-left Y')
width=$(geometry Width)
height=$(geometry Height)
echo "window ${width}x${height} at $x,$y"

# The window may be mapped before it is painted; a picture is kept once two grabs in a row
# are the same.
grab() {
  ffmpeg -loglevel error -y -f x11grab -video_size "${width}x${height}" \
    -i "$display+$x,$y" -frames:v 1 "$1"
}
grab "$work/previous.png"
steady() {
  grab "$work/window.png" || return 1
  cmp -s "$work/window.png" "$work/previous.png" && return 0
  mv "$work/window.png" "$work/previous.png"
  return 1
}
wait_for 10 steady || die "the window did not settle"

timeout 30 ffmpeg -loglevel error -y -i "$address" -frames:v 1 "$work/frame.png" ||
  die "could not read a frame of $address"

mkdir -p docs
cp "$work/window.png" docs/window.png
cp "$work/frame.png" docs/frame.png
echo "wrote docs/window.png and docs/frame.png"

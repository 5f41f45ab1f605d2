#!/usr/bin/env bash
# Checks the service's options file, /etc/default/zembroview: the program must start with the
# options it sets, as the unit passes them, and the file must describe every option that
# `--help` names, so that neither is left behind when an option is added, renamed or dropped.
#
#   check-default.sh PROGRAM DEFAULT_FILE
set -euo pipefail

program=$1
defaults=$2

# Long enough for a program to start and print its address line on a busy machine.
limit_seconds=20

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

long_options() { { grep -oE -- '--[a-z][a-z0-9-]*' || true; } | sort -u; }

# The file as systemd reads it: one assignment of ZEMBROVIEW_OPTS, the rest comments.
assignments=$(grep -cE '^ZEMBROVIEW_OPTS=' "$defaults" || true)
[ "$assignments" = 1 ] || fail "the file sets ZEMBROVIEW_OPTS $assignments times, not once"
others=$(grep -vE '^(#|$|ZEMBROVIEW_OPTS=)' "$defaults" || true)
[ -z "$others" ] || fail "the file holds lines that are neither comments nor the options: $others"
options=$(sed -nE 's/^ZEMBROVIEW_OPTS="([^"]*)"$/\1/p' "$defaults")

# Every option of --help but those the unit gives itself or that only print, listed at the
# start of a comment line.
env -u DISPLAY -u WAYLAND_DISPLAY timeout "$limit_seconds" "$program" --help </dev/null |
  long_options | grep -vxE -- '--(help|version|headless)' >"$work/help-options"
sed -nE 's/^# (--[a-z][a-z0-9-]*) .*/\1/p' "$defaults" | sort -u >"$work/file-options"
missing=$(comm -23 "$work/help-options" "$work/file-options" | tr '\n' ' ')
unknown=$(comm -13 "$work/help-options" "$work/file-options" | tr '\n' ' ')
[ -z "$missing" ] || fail "the file does not describe: $missing"
[ -z "$unknown" ] || fail "the file describes options the program does not have: $unknown"

# The program started as the unit starts it, with the file's options, on a port of the
# system's choosing and on loopback alone: it must get as far as printing its address.
# shellcheck disable=SC2086 # the options are split into words, as systemd splits them
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --headless $options --port 0 --listen 127.0.0.1 \
  >"$work/out" 2>"$work/err" </dev/null &
server=$!
for _ in $(seq 1 $((limit_seconds * 10))); do
  if grep -q 'http://' "$work/out" || ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! grep -q 'http://127\.0\.0\.1:[0-9]' "$work/out"; then
  fail "the program does not start with '$options': $(cat "$work/err")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the options file sets options the program starts with, and describes every option"

#!/usr/bin/env bash
# Checks that the manual page and the program's own `--help` name the same long options, so that
# neither is left behind when an option is added, renamed or dropped, and that the page and
# `--version` give the same version.
#
#   check-manual.sh PROGRAM MANUAL_GZ VERSION
set -euo pipefail

program=$1
manual=$2
version=$3

# Long enough for a program that prints and exits; a program that serves instead never ends.
limit_seconds=10

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

long_options() { { grep -oE -- '--[a-z][a-z0-9-]*' || true; } | sort -u; }

# The page as a reader sees it, as plain text: without hyphenation, so that no option is broken
# across lines, and with the overstrikes of bold and italic removed.
zcat "$manual" | groff -t -man -Tascii -rHY=0 2>"$work/groff.log" | col -bx >"$work/manual.txt"
if [ -s "$work/groff.log" ]; then
  fail "groff warns about the manual page: $(cat "$work/groff.log")"
fi
long_options <"$work/manual.txt" >"$work/manual-options"

# Run as the service runs it, without a display, so that nothing opens a window.
run() {
  local status=0
  timeout "$limit_seconds" env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$1" \
    >"$work/$1.out" 2>"$work/$1.err" </dev/null || status=$?
  if [ "$status" -eq 124 ]; then
    fail "zembroview $1 did not end within $limit_seconds s"
  elif [ "$status" -ne 0 ]; then
    fail "zembroview $1 ended with status $status: $(cat "$work/$1.err")"
  fi
}
run --help
run --version
long_options <"$work/--help.out" >"$work/help-options"

for options in manual-options help-options; do
  grep -qx -- '--help' "$work/$options" || fail "$options: --help is not among the options found"
done
only_manual=$(comm -23 "$work/manual-options" "$work/help-options" | tr '\n' ' ')
only_help=$(comm -13 "$work/manual-options" "$work/help-options" | tr '\n' ' ')
[ -z "$only_manual" ] || fail "in the manual page but not in --help: $only_manual"
[ -z "$only_help" ] || fail "in --help but not in the manual page: $only_help"

grep -qF -- "$version" "$work/--version.out" || fail "--version does not print $version"
grep -qF -- "zembroview $version" "$work/manual.txt" || fail "the manual page is not of version $version"

echo "options in the manual page: $(tr '\n' ' ' <"$work/manual-options")"
echo "options in --help: $(tr '\n' ' ' <"$work/help-options")"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the manual page and --help agree"

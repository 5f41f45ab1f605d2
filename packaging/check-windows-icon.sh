#!/usr/bin/env bash
# Checks that the Windows program's icon kept in the sources is the one the card's icon code
# draws now: the tool writes it afresh into a throwaway folder and the two must be equal byte for
# byte.
#
#   check-windows-icon.sh MAKE_WINDOWS_ICON KEPT_ICO
set -euo pipefail

tool=$1
kept=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" "$work/zembroview.ico"
if ! cmp "$work/zembroview.ico" "$kept"; then
  echo "FAIL: $kept is not the icon the card draws now; make it again with" >&2
  echo "  $tool $kept" >&2
  exit 1
fi
# The file must also be an icon file that holds the sizes Windows asks for: the directory's
# 6-byte head (reserved 0, type 1, count) and one 16-byte entry per picture, whose first byte is
# its width (0 for 256).
count=$(od -An -tu2 -j4 -N2 "$kept" | tr -d ' ')
widths=$(od -An -tu1 -v -j6 -N$((16 * count)) -w16 "$kept" | awk '{ print ($1 == 0 ? 256 : $1) }' | tr '\n' ' ')
echo "icon sizes: $widths"
[ "$(od -An -tu2 -N4 "$kept" | tr -s ' ')" = " 0 1" ] || { echo "FAIL: not an icon file" >&2; exit 1; }
[ "$widths" = "16 24 32 48 64 256 " ] || { echo "FAIL: sizes are $widths" >&2; exit 1; }

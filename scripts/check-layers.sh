#!/usr/bin/env bash
# Fails when a source file of the program includes a header of a folder above its own, or of a
# folder that is not one of the program's (docs/layers.txt gives the order).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank
n=0
while read -r folder; do
  rank[$folder]=$n
  n=$((n + 1))
done < <(grep -v '^#' docs/layers.txt | awk 'NF { print $1 }')

failures=0
for folder in "${!rank[@]}"; do
  while IFS= read -r -d '' file; do
    while IFS=: read -r line target; do
      used=${target%%/*}
      if [ "$used" = "$target" ]; then
        continue  # a header beside the file, without a folder
      fi
      if [ -z "${rank[$used]+set}" ]; then
        echo "$file:$line: includes \"$target\", outside the program's folders"
        failures=$((failures + 1))
      elif [ "${rank[$used]}" -gt "${rank[$folder]}" ]; then
        echo "$file:$line: $folder/ includes \"$target\" from $used/, which stands above it"
        failures=$((failures + 1))
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
               sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) break the order of docs/layers.txt"
  exit 1
fi
echo "check-layers: every include follows the order of docs/layers.txt"

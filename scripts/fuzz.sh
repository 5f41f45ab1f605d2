#!/usr/bin/env bash
# Builds the libFuzzer target of the request head (preset `fuzz`, clang with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for a bounded time, starting from the seed corpus
# in fuzz/corpus/request_head. The run works on a temporary copy of the corpus, so the
# repository's seeds stay as they are; inputs it finds are not kept (copy one into the corpus
# by hand when it is worth keeping). Exits non-zero on any crash, leak, timeout or broken
# invariant, leaving the input that caused it in the temporary folder it names.
#   bash scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-fuzz.XXXXXX")
cp -r fuzz/corpus/request_head "$work/corpus"
echo "=== fuzzing the request head for ${seconds} s in $work"
status=0
(cd "$work" && "$root/build/fuzz/fuzz/request_head_fuzz" \
  -max_total_time="$seconds" -max_len=9000 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/http.dict" -artifact_prefix="$work/" -print_final_stats=1 \
  corpus) || status=$?
if [ "$status" -ne 0 ]; then
  echo "=== the fuzzer failed (status $status); the input is in $work" >&2
  exit "$status"
fi
rm -rf "$work"
echo "=== no failure in ${seconds} s"

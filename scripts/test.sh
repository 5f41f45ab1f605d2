#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test in the release build and in the
# sanitizer builds (AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer).
# Then builds the Windows program's tests and runs them under Wine (scripts/test-windows.sh),
# fuzzes the request head for a minute (scripts/fuzz.sh, clang and libFuzzer) and runs the static
# analysis (clang-tidy and cppcheck). Pass preset names to run only those builds and skip the
# fuzzing and the analysis, e.g. `scripts/test.sh release` or `scripts/test.sh windows`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-layers.sh

presets=("$@")
analyze=no
if [ "${#presets[@]}" -eq 0 ]; then
  presets=(release asan tsan windows)
  analyze=yes
fi

for preset in "${presets[@]}"; do
  if [ "$preset" = windows ]; then
    bash scripts/test-windows.sh
    continue
  fi
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j 2
done

if [ "$analyze" = yes ]; then
  echo "=== fuzzing"
  bash scripts/fuzz.sh 60
  echo "=== static analysis"
  bash scripts/analyze.sh build/release
fi

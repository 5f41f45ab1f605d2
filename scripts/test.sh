#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test in the release build and in the
# sanitizer builds (AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer).
# Pass preset names to run only those, e.g. `scripts/test.sh release`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(release asan tsan)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

for preset in "${presets[@]}"; do
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j 2
done

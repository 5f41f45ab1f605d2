#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test in the release build and in the
# sanitizer builds (AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer).
# Pass preset names to run only those, e.g. `scripts/test.sh release`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(release asan tsan)


for preset in "${presets[@]}"; do
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j 2
done

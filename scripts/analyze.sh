#!/usr/bin/env bash
# Static analysis of the program's code (the folders of docs/layers.txt, testing/ included), of
# the fuzz body (fuzz/), of the load and abuse tests (tests/system/load/, tests/system/abuse/),
# of the password file's tests (tests/unit/auth/), of the HTTP tests (tests/system/http/) and of
# the load client (bench/load/):
# clang-tidy with the checks listed in .clang-tidy, then cppcheck.
# Both read the compile database of a build, which is configured here if it has none yet.
# Exits non-zero on any finding of either.
#   bash scripts/analyze.sh [BUILD_DIR]     (default: build/analyze)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/analyze}
jobs=${ZV_ANALYZE_JOBS:-2}

if [ ! -f "$build/compile_commands.json" ]; then
  echo "=== configuring $build for its compile database"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 2
fi
database="$build/compile_commands.json"

# The translation units analysed, from the database, so that each is seen with its own flags.
mapfile -t sources < <(
  python3 - "$database" "$root" <<'PY'
import json, re, sys
database, root = sys.argv[1], sys.argv[2]
wanted = re.compile(re.escape(root) + r"/((core|net|auth|http|testcard|encoder|fault|server|rtsp|observe|ui|app|testing)(/[a-z0-9]+)?|fuzz|tests/system/load|tests/system/abuse|tests/unit/auth|tests/system/http|bench/load)/[^/]+\.cpp$")
for entry in json.load(open(database)):
    if wanted.match(entry["file"]):
        print(entry["file"])
PY
)
if [ "${#sources[@]}" -eq 0 ]; then
  echo "no source of $root in $database" >&2
  exit 2
fi

status=0
echo "=== clang-tidy: ${#sources[@]} files"
# .clang-tidy turns every finding into an error, so any finding fails its clang-tidy run.
if ! printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-tidy-14 -p "$build" --quiet 2> >(grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' >&2); then
  echo "=== clang-tidy: findings above" >&2
  status=1
fi

echo "=== cppcheck"
filters=()
for folder in core net auth http testcard encoder fault server rtsp observe ui app testing fuzz tests/system/load tests/system/abuse tests/unit/auth tests/system/http bench/load; do
  filters+=("--file-filter=$folder/*")
done
if ! cppcheck --project="$database" "${filters[@]}" \
    --enable=warning,performance,portability --library=posix --library=googletest \
    --suppressions-list=.cppcheck-suppressions --inline-suppr --error-exitcode=1 --quiet \
    -j "$jobs"; then
  echo "=== cppcheck: findings above" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "=== no findings"
exit "$status"

#!/usr/bin/env bash
# Builds Plotwyn64 with warnings as errors and runs every test.
# PLOTWYN_BUILD_DIR (default build) and PLOTWYN_CMAKE_ARGS (extra configure options) let CI
# reuse this for its sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/deps.sh" test

dir=${PLOTWYN_BUILD_DIR:-build}
read -r -a extra <<<"${PLOTWYN_CMAKE_ARGS:-}"
args=(-S . -B "$dir" -DPLOTWYN_WERROR=ON -DPLOTWYN_TESTS=ON -DPLOTWYN_BENCH=ON)
[ -f "$dir/CMakeCache.txt" ] || args+=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
args+=("${extra[@]}")
cmake "${args[@]}"
cmake --build "$dir" -j "$(nproc)"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd "$dir" && ctest --output-on-failure --timeout 300 -j "$(nproc)") 2>&1 | tee "$log" || status=$?
summary=$(grep -E 'tests passed|No tests were found' "$log" | tail -n 1 || true)
echo
echo "${summary:-ctest printed no summary}"
exit "$status"

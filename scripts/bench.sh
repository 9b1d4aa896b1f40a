#!/usr/bin/env bash
# Runs the speed benchmarks from a build made by scripts/test.sh (build/, or PLOTWYN_BUILD_DIR).
#   scripts/bench.sh           full length: the receive path, graphics, the window's tick and
#                              start-up, the appearance dialogs (a few minutes)
#   scripts/bench.sh --quick   a few seconds of each, for CI: figures to read, never a verdict
# Timings on a shared or loaded machine vary by tens of percent; compare runs made side by side.
# The serial soak and the transfer benchmarks take minutes each and are run by hand:
#   build/bench/serial_soak_bench, build/bench/transfer_bench
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${PLOTWYN_BUILD_DIR:-$root/build}
quick=0
[ "${1:-}" = "--quick" ] && quick=1

run() {
    local name=$1
    shift
    local bin="$dir/bench/$name"
    if [ ! -x "$bin" ]; then
        echo "$name: not built (scripts/test.sh builds the benchmarks)" >&2
        return 1
    fi
    echo
    echo "--- $name"
    "$bin" "$@"
}

if [ $quick = 1 ]; then
    short=(--benchmark_min_time=0.05)
    run receive_bench "${short[@]}" --benchmark_filter='^(Listing|ColourEachChar|EditorRedraw)/'
    run gfx_bench "${short[@]}" --benchmark_filter='BM_Gfx/(line|moveto_drawto|scroll)|BM_PaintPanel'
    run window_bench "${short[@]}"
else
    run receive_bench
    run gfx_bench
    run window_bench --benchmark_repetitions=3
    run appearance_bench
fi

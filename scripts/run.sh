#!/usr/bin/env bash
# Builds Plotwyn64 and its tools (optimised, with debug info) and starts the terminal.
# Arguments go to the terminal.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/deps.sh" build

args=(-S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
# A first build here needs no test tools; scripts/test.sh switches the tests on.
[ -f build/CMakeCache.txt ] || args+=(-G Ninja -DPLOTWYN_TESTS=OFF -DPLOTWYN_BENCH=OFF)
cmake "${args[@]}"
cmake --build build --target plotwyn64 plotwyn64-replay plotwyn64-fakeboard plotwyn64-xmodem \
    -j "$(nproc)"

exec "$root/build/plotwyn64" "$@"

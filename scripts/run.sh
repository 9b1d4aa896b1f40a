#!/usr/bin/env bash
# Builds Plotwyn64 (optimised, with debug info) and starts it. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/deps.sh"

args=(-S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f build/CMakeCache.txt ] || args+=(-G Ninja)
cmake "${args[@]}"
cmake --build build --target plotwyn64 plotwyn64-replay plotwyn64-fakeboard -j "$(nproc)"

exec "$root/build/plotwyn64" "$@"

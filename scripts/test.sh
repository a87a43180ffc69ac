#!/usr/bin/env bash
# test.sh - builds everything (warnings are errors) and runs every test.
# Usage: scripts/test.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir="${1:-build}"
cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOK_WERROR=ON >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# test.sh - builds everything (warnings are errors) and runs every test.
# Usage: scripts/test.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir="${1:-build}"
scripts/build.sh "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

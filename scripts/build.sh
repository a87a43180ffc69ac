#!/usr/bin/env bash
# build.sh - configures and builds the Release build (warnings are errors).
# The demo and the test command both build through here, with the same
# settings, so running one after the other rebuilds nothing.
# Usage: scripts/build.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOK_WERROR=ON >/dev/null
cmake --build "$dir"

#!/usr/bin/env bash
# demo.sh - builds the tools and runs the main job on the bundled example:
# makes a self-extracting archive of examples/files with a comment, then
# lists and tests it with the stub.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
out="$PWD/build/demo"
rm -rf "$out"
mkdir -p "$out"
(cd examples/files && ../../build/bin/zok a -sfx -z ../comment.txt "$out/example.exe" README.TXT docs)
echo "made $out/example.exe"
# No keys are given: the comment's "Press any key" goes on by itself.
"$out/example.exe" -v < /dev/null
echo
"$out/example.exe" -t < /dev/null
echo

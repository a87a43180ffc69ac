#!/usr/bin/env bash
# demo.sh - builds the tools and runs the main job on the bundled example:
# makes a self-extracting archive of examples/files with a comment, then
# lists and tests it with the stub; then runs the example installer.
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
# The example installer (examples/install, made by the build), run headless:
# its keys come from a file (a key to begin, Enter for every component,
# "installed" as the folder, Enter to replace files), and its final screen
# is read back from ZOK_SCREEN_DUMP.
printf 'x\rinstalled\r\r' > "$out/keys"
code=0
(cd "$out" && ZOK_SCREEN_DUMP="$out/screen.txt" ../examples/install/setup.exe < keys) || code=$?
echo "the installer ended with exit code $code; its last screen:"
sed -n 2,26p "$out/screen.txt"
find "$out/installed" -type f

#!/usr/bin/env bash
# conv_jobs.sh - how much sooner zokconv -j 4 converts a collection than
# zokconv -j 1: 64 ZIP archives, each of 32 C++ standard headers (a
# different slice for each, about 250 KB of text), converted into ZOK
# archives with the default configuration (unzip to extract, zok to pack
# and test). The goal: -j 4 takes at most 0.40 of the time of -j 1.
#
# Both are timed as whole runs, the way a user meets them, in turn (1 4 1
# 4 ...) on fresh copies of the collection, so that a slow phase of the
# machine hits both; the median of the rounds is taken. The build is the
# Release build of scripts/build.sh in build/; the collection is made once
# in build-bench/conv/ and kept.
#
# Usage: bench/conv_jobs.sh [rounds]     (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"

scripts/setup.sh
scripts/build.sh build >/dev/null
zokconv=$(realpath build/bin/zokconv)

dir=$(realpath -m build-bench/conv)
collection="$dir/collection"
headers=/usr/include/c++/12
if [ ! -d "$collection" ]; then
  mkdir -p "$dir/slices" "$collection.tmp"
  mapfile -t files < <(cd "$headers" && find . -type f -size +2k | LC_ALL=C sort)
  for i in $(seq 0 63); do
    slice="$dir/slices/$i"
    mkdir -p "$slice"
    for k in $(seq 0 31); do
      f="${files[$(((i * 32 + k) % ${#files[@]}))]}"
      cp "$headers/$f" "$slice/$k-$(basename "$f")"
    done
    shelf="$collection.tmp/shelf$((i % 4))"
    mkdir -p "$shelf"
    (cd "$slice" && zip -q -X -r "$shelf/archive$i.zip" .)
  done
  rm -rf "$dir/slices"
  mv "$collection.tmp" "$collection"
fi
work="$dir/work"
export XDG_STATE_HOME="$dir/state"

# One timed conversion of a fresh copy with -j $1: appends the seconds to
# $dir/runs-$1; the run must convert all 64 archives.
timed() {
  rm -rf "$work" "$XDG_STATE_HOME"
  cp -r "$collection" "$work"
  local start end
  start=$(date +%s%N)
  (cd "$dir" && "$zokconv" -j "$1" -r "$work" >/dev/null)
  end=$(date +%s%N)
  local made
  made=$(find "$work" -name '*.ZOK' | wc -l)
  if [ "$made" -ne 64 ]; then
    echo "conv_jobs: -j $1 made $made archives of 64" >&2
    exit 1
  fi
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }' >> "$dir/runs-$1"
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$dir/runs-1"
: > "$dir/runs-4"
for _ in $(seq "$rounds"); do
  timed 1
  timed 4
done
one=$(median "$dir/runs-1")
four=$(median "$dir/runs-4")
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) processors," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "collection: 64 ZIP archives, $(du -sb "$collection" | cut -f1) bytes"
echo "-j 1: $(tr '\n' ' ' < "$dir/runs-1")s (median $one s)"
echo "-j 4: $(tr '\n' ' ' < "$dir/runs-4")s (median $four s)"
awk -v a="$four" -v b="$one" 'BEGIN {
  r = a / b
  printf "-j 4 takes %.2f of the time of -j 1: goal (at most 0.40) %s\n", r, (r <= 0.40 ? "met" : "NOT met")
}'
rm -rf "$work"

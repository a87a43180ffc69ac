#!/usr/bin/env bash
# run.sh - builds the benchmarks, makes the corpus and runs them all.
#
# zlib and libdeflate are the yardsticks and nothing else needs them, so they
# are asked of the project's set-up only here (installed when missing). The
# build is a Release build of its own in build-bench/, so the figures come
# from the same flags as the shipped programs. Everything printed also goes
# to build-bench/results.txt.
#
# Usage: bench/run.sh [unpack-rounds [pack-rounds]]     (default: 9 and 3)
set -euo pipefail
cd "$(dirname "$0")/.."
unpack_rounds="${1:-9}"
pack_rounds="${2:-3}"
dir=build-bench

scripts/setup.sh zlib1g-dev libdeflate-dev

cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOK_BUILD_BENCH=ON \
      -DZOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_unpack bench_pack zok

corpus="$dir/corpus"
bench/make_corpus.sh "$corpus" >/dev/null
# The text corpus goes first: the programs judge the goals on their first file.
files=("$corpus/cxx-headers.tar" "$corpus/cmake" "$corpus/libstdc++.so.6" "$corpus/cc1plus")

# Wall time of one run of a command, in seconds.
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

# One row: label, output size, input size, seconds.
row() {
  awk -v l="$1" -v s="$2" -v i="$3" -v t="$4" \
    'BEGIN { printf "  %-16s %10d %7.2f%% %8.1f MB/s\n", l, s, 100 * s / i, i / 1e6 / t }'
}

# The command line on the text corpus, one run each: what `zok a` writes
# (headers included) and how long it takes, beside gzip.
command_line() {
  local text="${files[0]}" work="$dir/cli" size in
  in=$(stat -c %s "$text")
  rm -rf "$work"
  mkdir -p "$work"
  echo "command line on $(basename "$text") ($in bytes), one run each, wall time"
  for level in 1 2 3 4 5; do
    local t
    t=$(seconds_of "$dir/bin/zok" a "-m$level" "$work/m$level.zok" "$text")
    size=$(stat -c %s "$work/m$level.zok")
    row "zok a -m$level" "$size" "$in" "$t"
  done
  for level in 6 9; do
    local t
    t=$(seconds_of sh -c "gzip -$level -c '$text' > '$work/g$level.gz'")
    size=$(stat -c %s "$work/g$level.gz")
    row "gzip -$level" "$size" "$in" "$t"
  done
  rm -rf "$work"
}

{
  echo "corpus ($corpus/MANIFEST):"
  cat "$corpus/MANIFEST"
  echo
  "$dir/bin/bench_unpack" -r "$unpack_rounds" "${files[@]}"
  echo
  "$dir/bin/bench_pack" -r "$pack_rounds" "${files[@]}"
  echo
  command_line
} 2>&1 | tee "$dir/results.txt"

#!/usr/bin/env bash
# install.sh - the installer against the plain self-extractor on the text
# corpus: how long `zokinst` takes to install every entry headless with its
# progress box on, beside `zoksfx` extracting the same entries, and how much
# memory the installer takes beyond its image.
#
# Both stubs carry the same archive (zok a, default packing), so the figures
# compare the two programs' flows and nothing else. The corpus comes twice:
# as the one tar file of bench/make_corpus.sh (one large entry) and as the
# tree of headers inside it (some 800 entries, a box and a FileDone each).
# Every time is the median of rounds that alternate between the two; the
# goal is an installer at most 1.1 times as slow. Memory is the peak
# resident size (/usr/bin/time), less that of the same installer ending at
# once on a file that holds no archive (its image, the C library's and the
# start-up); the goal is under 2 MB. Everything printed also goes to
# build-bench/install-results.txt.
#
# Usage: bench/install.sh [rounds]     (default: 21)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-21}"
dir=build-bench

scripts/setup.sh time

cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOK_BUILD_BENCH=ON \
      -DZOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target zok zoksfx zokinst >/dev/null

corpus="$dir/corpus"
bench/make_corpus.sh "$corpus" >/dev/null
work="$PWD/$dir/install"
zok="$PWD/$dir/bin/zok"
rm -rf "$work"
mkdir -p "$work/tree"
tar -xf "$corpus/cxx-headers.tar" -C "$work/tree"
cp "$corpus/cxx-headers.tar" "$work/"

# The script: the progress box on, every entry into the current folder.
printf 'DEFBAR WHITE, BLUE, YELLOW, DARKGRAY, 10, 16, 60\r\n' > "$work/script.txt"

# The same archive behind each stub: the tree and the tar. A few header
# names are longer than an archive keeps (79 bytes); zok leaves them out of
# both and says so with exit code 1.
(cd "$work/tree" && { "$zok" a -sfx ../tree-sfx.exe 12 2>/dev/null || [ $? -eq 1 ]; } &&
   { "$zok" a -inst -z ../script.txt ../tree-inst.exe 12 2>/dev/null || [ $? -eq 1 ]; })
(cd "$work" && "$zok" a -sfx tar-sfx.exe cxx-headers.tar >/dev/null &&
   "$zok" a -inst -z script.txt tar-inst.exe cxx-headers.tar >/dev/null)

# Seconds of one run of a self-extractor in an empty folder (headless: no
# terminal on either side).
run_once() {
  local program="$1" out="$work/out" start end
  rm -rf "$out"
  mkdir "$out"
  start=$(date +%s.%N)
  (cd "$out" && "$program" </dev/null >/dev/null 2>&1)
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare NAME: the rounds, alternating, and the ratio of the medians.
compare() {
  local name="$1" sfx="" inst="" i
  for ((i = 0; i < rounds; i++)); do
    sfx+="$(run_once "$work/$name-sfx.exe")"$'\n'
    inst+="$(run_once "$work/$name-inst.exe")"$'\n'
  done
  local ms mi
  ms=$(printf '%s' "$sfx" | median)
  mi=$(printf '%s' "$inst" | median)
  local spread_s spread_i
  spread_s=$(printf '%s' "$sfx" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }')
  spread_i=$(printf '%s' "$inst" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }')
  awk -v n="$name" -v s="$ms" -v i="$mi" -v ss="$spread_s" -v si="$spread_i" 'BEGIN {
    printf "  %-5s zoksfx %.3f s (%s)   zokinst %.3f s (%s)   ratio %.3f (goal <= 1.10)\n",
           n, s, ss, i, si, i / s }'
}

# Peak resident kilobytes of one run in an empty folder.
peak_kb() {
  local out="$work/out"
  rm -rf "$out"
  mkdir "$out"
  (cd "$out" && /usr/bin/time -f %M -o "$work/rss" "$1" </dev/null >/dev/null 2>&1) || true
  tail -n 1 "$work/rss"
}

{
  echo "installing the text corpus headless, $rounds rounds each (median, range):"
  echo "  tar:  $(stat -c %s "$work/cxx-headers.tar") bytes in one entry"
  echo "  tree: $(find "$work/tree" -type f | wc -l) files, $(find "$work/tree" -type d | wc -l) folders"
  compare tar
  compare tree
  echo
  # The image: the bare installer stub finds no archive and ends.
  cp "$dir/bin/zokinst" "$work/bare-inst.exe"
  image=$(peak_kb "$work/bare-inst.exe")
  echo "peak resident memory (KB):"
  for name in tar tree; do
    inst=$(peak_kb "$work/$name-inst.exe")
    sfx=$(peak_kb "$work/$name-sfx.exe")
    awk -v n="$name" -v i="$inst" -v b="$image" -v s="$sfx" 'BEGIN {
      printf "  %-5s zokinst %d (its image and start-up %d: %d beyond, goal < 2048)   zoksfx %d\n",
             n, i, b, i - b, s }'
  done
} 2>&1 | tee "$dir/install-results.txt"

#!/usr/bin/env bash
# run.sh - builds the benchmarks, makes the inputs and measures every
# performance goal of the project in one run, ending with one table of them:
# ours, the peer, the ratio and whether the goal is met.
#
# Unpacking is timed inside bench_unpack (the decoder with its CRC against
# libdeflate with its CRC, interleaved rounds). Everything else is timed as
# whole processes, the way a user meets them: `zok a` against
# libdeflate-gzip, pigz, gzip, zip and unzip, each pair run in turn (A B A B
# ...) so that a slow phase of the machine hits both, and the median of the
# rounds taken. zlib, libdeflate and the peer programs are the yardsticks and
# nothing else needs them, so they are asked of the project's set-up only
# here. The build is a Release build of its own in build-bench/; the inputs
# (the corpus, a file of 1,000,000,000 bytes made of it, a tree of 20,000
# files of 1 to 8 KiB and one of 100,000 files of 300 to 3,000 bytes cut
# from it) are made once and kept there.
# Everything printed also goes to build-bench/results.txt.
#
# Usage: bench/run.sh [rounds]     (default 3; bench_unpack runs 3 x rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
dir=build-bench

scripts/setup.sh zlib1g-dev libdeflate-dev libdeflate-tools pigz zip unzip time

cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOK_BUILD_BENCH=ON \
      -DZOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_unpack bench_pack make_tree zok zoksfx

corpus="$dir/corpus"
bench/make_corpus.sh "$corpus" >/dev/null
names=(cxx-headers.tar cmake libstdc++.so.6 cc1plus)
text="${names[0]}"
inputs="$dir/inputs"
mkdir -p "$inputs"
big="$inputs/one-gigabyte"
if [ ! -f "$big" ] || [ "$(stat -c %s "$big")" -ne 1000000000 ]; then
  (for _ in $(seq 17); do (cd "$corpus" && cat "${names[@]}") || true; done) |
    head -c 1000000000 > "$big.tmp"
  mv "$big.tmp" "$big"
fi
tree="$inputs/small-files"
if [ ! -d "$tree" ]; then
  "$dir/bin/make_tree" "$tree.tmp" 20000 "$corpus/cxx-headers.tar" "$corpus/cmake"
  mv "$tree.tmp" "$tree"
fi
many="$inputs/many-small-files"
if [ ! -d "$many" ]; then
  rm -rf "$many.tmp"
  "$dir/bin/make_tree" -s 300-3000 "$many.tmp" 100000 "$corpus/cxx-headers.tar" "$corpus/cmake"
  mv "$many.tmp" "$many"
fi

zok=$(realpath "$dir/bin/zok")
work=$(realpath "$dir")/work
rm -rf "$work"
mkdir -p "$work"
cores=$(nproc)
table="$work/table"
: > "$table"

# ---- measuring whole processes ------------------------------------------------

# One timed run of a command run from the corpus folder: appends "wall cpu
# peak-KiB" to the file named first. The wall time is taken from the clock
# in nanoseconds (GNU time's is in hundredths, too coarse for runs of a few
# hundredths); CPU time and peak memory come from GNU time.
timed() {
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  (cd "$corpus" && /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null 2>&1)
  end=$(date +%s%N)
  awk -v ns=$((end - start)) '{ printf "%.4f %.3f %s\n", ns / 1e9, $1 + $2, $3 }' "$work/time" >> "$out"
}

# CPU time the host took from this machine's processors (steal), in clock
# ticks: when it is a large part of the run, the figures are noisy.
stolen_ticks() { awk '/^cpu / { print $9 }' /proc/stat; }
all_ticks() { awk '/^cpu / { s = 0; for (i = 2; i <= NF; ++i) s += $i; print s }' /proc/stat; }
steal_start=$(stolen_ticks)
ticks_start=$(all_ticks)

# The median of column k (1 wall, 2 cpu, 3 peak) of a file of runs.
median() { sort -g -k"$2","$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }

# Runs A and B in turn, rounds times, each after its clean-up (an untimed
# command string that removes what the command makes); keeps the runs in
# $work/a and $work/b, and the outputs of the last round.
pair() {
  local clean_a=$1 clean_b=$2 n=$3
  shift 3
  local -a a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  : > "$work/a"
  : > "$work/b"
  for _ in $(seq "$n"); do
    (cd "$corpus" && eval "$clean_a")
    timed "$work/a" "${a[@]}"
    (cd "$corpus" && eval "$clean_b")
    timed "$work/b" "${b[@]}"
  done
}

# One line of the table: work, ours, peer, ratio, verdict.
row() { printf '| %s | %s | %s | %s | %s |\n' "$@" >> "$table"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }'; }
mbs() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.1f MB/s", (s > 0 ? bytes / 1e6 / s : 0) }'; }
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f %%", 100 * a / b }'; }
size_of() { stat -c %s "$1"; }
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "met" : "NOT met") }'; }

{
  echo "machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $cores processors," \
       "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
       "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
  echo "corpus ($corpus/MANIFEST):"
  cat "$corpus/MANIFEST"
  echo

  # ---- unpacking --------------------------------------------------------------
  "$dir/bin/bench_unpack" -r $((3 * rounds)) "${names[@]/#/$corpus/}" | tee "$work/unpack"
  read -r _ _ ours peer < <(grep '^RESULT unpack_text ' "$work/unpack")
  row "unpack + CRC, text tar" "$ours MB/s" "libdeflate + its CRC $peer MB/s" "$(ratio "$ours" "$peer")" \
      "$(verdict "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print (a >= b) }')") (>= 1.00x)"
  read -r _ _ ours peer < <(grep '^RESULT unpack_binaries ' "$work/unpack")
  row "unpack + CRC, binaries (cmake, libstdc++, cc1plus)" "$ours MB/s" "libdeflate + its CRC $peer MB/s" \
      "$(ratio "$ours" "$peer")" \
      "$(verdict "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print (a >= b) }')") (>= 1.00x)"
  echo

  # ---- the strongest levels on one core ------------------------------------------
  # Each file is timed once a level (zok and libdeflate-gzip in turn); the
  # rows add up the files they name. The binaries have goals of their own
  # at -m5: machine code is where a near-optimal parse costs the most.
  for level in 5 4; do
    declare -A time_ours=() time_peer=() size_ours=() size_peer=()
    for f in "${names[@]}"; do
      pair "rm -f '$work/x.zok'" "rm -f '$work/x.gz'" "$rounds" \
           "$zok" a "-m$level" -j 1 "$work/x.zok" "$f" -- \
           sh -c "exec libdeflate-gzip -12 -c '$f' > '$work/x.gz'"
      time_ours[$f]=$(median "$work/a" 1)
      time_peer[$f]=$(median "$work/b" 1)
      size_ours[$f]=$(size_of "$work/x.zok")
      size_peer[$f]=$(size_of "$work/x.gz")
    done
    if [ "$level" = 5 ]; then sets=(text cmake libstdc++.so.6 all); else sets=(text all); fi
    for set in "${sets[@]}"; do
      case $set in
        text) files=("$text"); what="text tar" ;;
        all) files=("${names[@]}"); what="all files" ;;
        *) files=("$set"); what="$set" ;;
      esac
      bytes=0 ours_size=0 peer_size=0 t_o=0 t_p=0
      for f in "${files[@]}"; do
        bytes=$((bytes + $(size_of "$corpus/$f")))
        ours_size=$((ours_size + ${size_ours[$f]}))
        peer_size=$((peer_size + ${size_peer[$f]}))
        t_o=$(awk -v a="$t_o" -v b="${time_ours[$f]}" 'BEGIN { print a + b }')
        t_p=$(awk -v a="$t_p" -v b="${time_peer[$f]}" 'BEGIN { print a + b }')
      done
      speed=$(awk -v a="$t_p" -v b="$t_o" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      points=$(awk -v a="$ours_size" -v b="$peer_size" -v n="$bytes" 'BEGIN { print 100 * (b - a) / n }')
      label="zok a -m$level -j 1, $what"
      echo "$label: $(mbs "$bytes" "$t_o"), $(pct "$ours_size" "$bytes");" \
           "libdeflate-gzip -12: $(mbs "$bytes" "$t_p"), $(pct "$peer_size" "$bytes")"
      if [ "$level" = 5 ] && [ "$set" = text ]; then
        ok=$(awk -v s="$speed" -v p="$points" 'BEGIN { print (s > 1 && p >= 1) }')
        goal="(faster, 1 point smaller)"
      elif [ "$level" = 5 ] && [ "$set" = all ]; then
        ok=$(awk -v s="$speed" -v p="$points" 'BEGIN { print (s >= 1 && p >= 1) }')
        goal="(as fast, 1 point smaller)"
      elif [ "$level" = 5 ]; then
        ok=$(awk -v s="$speed" -v p="$points" 'BEGIN { print (s > 0 && 1 / s <= 0.77 && p >= 2) }')
        goal="(at most 0.77x the time, i.e. 1.30x as fast; 2 points smaller)"
      else
        ok=$(awk -v s="$speed" -v a="$ours_size" -v b="$peer_size" 'BEGIN { print (s >= 2 && a < b) }')
        goal="(twice as fast, smaller)"
      fi
      row "$label" "$(mbs "$bytes" "$t_o"), $(pct "$ours_size" "$bytes")" \
          "libdeflate-gzip -12: $(mbs "$bytes" "$t_p"), $(pct "$peer_size" "$bytes")" \
          "${speed}x" "$(verdict "$ok") $goal"
    done
  done
  echo

  # ---- every core -------------------------------------------------------------
  bytes=0
  for f in "${names[@]}"; do bytes=$((bytes + $(size_of "$corpus/$f"))); done
  pair "rm -f '$work/x.zok'" "rm -f '$work/y.zok'" "$rounds" \
       "$zok" a -m5 -j "$cores" "$work/x.zok" "${names[@]}" -- \
       "$zok" a -m5 -j 1 "$work/y.zok" "${names[@]}"
  cmp -s "$work/x.zok" "$work/y.zok" && same="the same bytes" || same="DIFFERENT bytes"
  t_many=$(median "$work/a" 1)
  t_one=$(median "$work/b" 1)
  echo "zok a -m5, all files: -j $cores $t_many s, -j 1 $t_one s, archives $same"
  row "zok a -m5 -j $cores against -j 1, all files" "$t_many s" "$t_one s" "$(ratio "$t_one" "$t_many")" \
      "$(verdict "$(awk -v a="$t_one" -v b="$t_many" 'BEGIN { print (a >= 8 * b) }')") (>= 8x; $same)"

  pair "rm -f '$work/x.zok'" "rm -f '$work/x.gz'" "$((2 * rounds))" \
       "$zok" a "$work/x.zok" "$text" -- \
       sh -c "exec pigz -6 -p $cores -c '$text' > '$work/x.gz'"
  t_ours=$(median "$work/a" 1)
  t_peer=$(median "$work/b" 1)
  ours_size=$(size_of "$work/x.zok")
  gzip9=$(gzip -9 -c "$corpus/$text" | wc -c)
  bytes=$(size_of "$corpus/$text")
  echo "zok a (default level, -j $cores), text tar: $t_ours s, $(pct "$ours_size" "$bytes");" \
       "pigz -6: $t_peer s; gzip -9: $(pct "$gzip9" "$bytes")"
  # Threads cost CPU time of their own: the same work on one thread and on
  # all of them.
  pair "rm -f '$work/x.zok'" "rm -f '$work/y.zok'" "$((2 * rounds))" \
       "$zok" a -j "$cores" "$work/x.zok" "$text" -- \
       "$zok" a -j 1 "$work/y.zok" "$text"
  echo "zok a (default level), text tar, CPU time: -j $cores $(median "$work/a" 2) s," \
       "-j 1 $(median "$work/b" 2) s"
  row "zok a (default), text tar, wall time" "$t_ours s, $(pct "$ours_size" "$bytes")" \
      "pigz -6: $t_peer s; gzip -9: $(pct "$gzip9" "$bytes")" "$(ratio "$t_peer" "$t_ours")" \
      "$(verdict "$(awk -v a="$t_ours" -v b="$t_peer" -v s="$ours_size" -v g="$gzip9" \
                    'BEGIN { print (a < b && s < g) }')") (faster than pigz -6, smaller than gzip -9)"
  echo

  # ---- memory -------------------------------------------------------------------
  bigname=$(realpath "$big")
  for level in 3 5; do
    rm -f "$work/x.zok"
    (cd "$(dirname "$bigname")" && /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
        "$zok" a "-m$level" "$work/x.zok" "$(basename "$bigname")" >/dev/null 2>&1)
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$work/time" > "$work/a"
    rm -f "$work/x.zok"
    peak=$(median "$work/a" 3)
    echo "zok a -m$level -j $cores, one file of 1,000,000,000 bytes: peak $((peak / 1024)) MiB," \
         "$(median "$work/a" 1) s"
    eval "peak_m$level=$peak"
  done
  rm -f "$work/x.zip"
  (cd "$(dirname "$bigname")" && /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
      zip -6 -q "$work/x.zip" "$(basename "$bigname")" >/dev/null 2>&1)
  zip_peak=$(awk '{ print $4 }' "$work/time")
  rm -f "$work/x.zip"
  limit=$(( (64 + 16 * cores) * 1024 ))
  row "zok a peak memory, one 1 GB file" \
      "-m3: $((peak_m3 / 1024)) MiB, -m5: $((peak_m5 / 1024)) MiB ($cores threads)" \
      "zip -6: $((zip_peak / 1024)) MiB" "-" \
      "$(verdict "$(awk -v a="$peak_m3" -v b="$peak_m5" -v l="$limit" 'BEGIN { print (a < l && b < l) }')") (< 64 MiB + 16 MiB a thread)"
  echo

  # ---- many small files -----------------------------------------------------------
  treepath=$(realpath "$tree")
  pair "rm -f '$work/x.zok'" "rm -f '$work/x.zip'" "$rounds" \
       sh -c "cd '$(dirname "$treepath")' && exec '$zok' a '$work/x.zok' '$(basename "$treepath")'" -- \
       sh -c "cd '$(dirname "$treepath")' && exec zip -6 -r -q '$work/x.zip' '$(basename "$treepath")'"
  c_ours=$(median "$work/a" 2)
  c_peer=$(median "$work/b" 2)
  echo "zok a, 20,000 files of 1-8 KiB: $c_ours s CPU, $(size_of "$work/x.zok") bytes;" \
       "zip -6 -r: $c_peer s CPU, $(size_of "$work/x.zip") bytes"
  row "zok a, 20,000 files of 1-8 KiB, CPU time" "$c_ours s" "zip -6 -r: $c_peer s" \
      "$(ratio "$c_peer" "$c_ours")" \
      "$(verdict "$(awk -v a="$c_ours" -v b="$c_peer" 'BEGIN { print (a <= b) }')") (no more CPU)"
  pair "rm -rf '$work/xo'; mkdir '$work/xo'" "rm -rf '$work/xz'; mkdir '$work/xz'" "$rounds" \
       "$zok" x "$work/x.zok" "$work/xo" -- \
       unzip -q "$work/x.zip" -d "$work/xz"
  t_ours=$(median "$work/a" 1)
  t_peer=$(median "$work/b" 1)
  diff -r "$work/xo" "$work/xz" >/dev/null && same="same files" || same="DIFFERENT files"
  echo "extracting them: zok x $t_ours s, unzip $t_peer s ($same)"
  row "zok x, the same 20,000 files, wall time" "$t_ours s" "unzip: $t_peer s" "$(ratio "$t_peer" "$t_ours")" \
      "$(verdict "$(awk -v a="$t_ours" -v b="$t_peer" 'BEGIN { print (a < b) }')") (ahead of unzip; $same)"
  rm -rf "$work/xo" "$work/xz"

  # ---- reading on every core: 100,000 files of 300-3,000 bytes -------------------
  # zok x and zok t take every processor (the default -j) against unzip,
  # which reads on one; both quiet, both into empty folders, the archives
  # made once (zok a at its default level, zip -6).
  manypath=$(realpath "$many")
  rm -f "$work/m.zok" "$work/m.zip"
  (cd "$(dirname "$manypath")" && "$zok" a -q "$work/m.zok" "$(basename "$manypath")" &&
     zip -6 -r -q "$work/m.zip" "$(basename "$manypath")")
  pair "rm -rf '$work/xo'; mkdir '$work/xo'" "rm -rf '$work/xz'; mkdir '$work/xz'" "$rounds" \
       "$zok" x -q "$work/m.zok" "$work/xo" -- \
       unzip -q "$work/m.zip" -d "$work/xz"
  t_ours=$(median "$work/a" 1)
  t_peer=$(median "$work/b" 1)
  diff -r "$work/xo" "$work/xz" >/dev/null && same="same files" || same="DIFFERENT files"
  # The same extraction on one thread, for the record.
  pair "rm -rf '$work/xo'; mkdir '$work/xo'" "rm -rf '$work/xj'; mkdir '$work/xj'" "$rounds" \
       "$zok" x -q "$work/m.zok" "$work/xo" -- \
       "$zok" x -q -j 1 "$work/m.zok" "$work/xj"
  t_one=$(median "$work/b" 1)
  echo "extracting 100,000 files of 300-3,000 bytes: zok x (-j $cores) $t_ours s, -j 1 $t_one s," \
       "unzip $t_peer s ($same)"
  row "zok x, 100,000 files of 300-3,000 bytes, wall time" "$t_ours s (-j 1: $t_one s)" "unzip: $t_peer s" \
      "$(ratio "$t_peer" "$t_ours")" \
      "$(verdict "$(awk -v a="$t_ours" -v b="$t_peer" 'BEGIN { print (3 * a <= b) }')") (>= 3x; $same)"
  rm -rf "$work/xo" "$work/xz" "$work/xj"
  pair ":" ":" "$rounds" \
       "$zok" t -q "$work/m.zok" -- \
       unzip -tq "$work/m.zip"
  t_ours=$(median "$work/a" 1)
  t_peer=$(median "$work/b" 1)
  pair ":" ":" "$rounds" \
       "$zok" t -q "$work/m.zok" -- \
       "$zok" t -q -j 1 "$work/m.zok"
  t_one=$(median "$work/b" 1)
  echo "testing them: zok t (-j $cores) $t_ours s, -j 1 $t_one s, unzip -t $t_peer s"
  row "zok t, the same 100,000 files, wall time" "$t_ours s (-j 1: $t_one s)" "unzip -t: $t_peer s" \
      "$(ratio "$t_peer" "$t_ours")" \
      "$(verdict "$(awk -v a="$t_ours" -v b="$t_peer" 'BEGIN { print (3 * a <= b) }')") (>= 3x)"
  rm -f "$work/m.zok" "$work/m.zip"

  echo
  echo "| work | ours | peer | ratio | goal |"
  echo "|---|---|---|---|---|"
  cat "$table"
  echo
  echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; medians of $rounds interleaved rounds" \
       "(unpacking: $((3 * rounds)))"
  awk -v s=$(($(stolen_ticks) - steal_start)) -v t=$(($(all_ticks) - ticks_start)) \
      'BEGIN { printf "CPU time taken by the host (steal) during the run: %.1f %%\n", (t > 0 ? 100 * s / t : 0) }'
} 2>&1 | tee "$dir/results.txt"

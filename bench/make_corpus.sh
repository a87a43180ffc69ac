#!/usr/bin/env bash
# make_corpus.sh - builds the benchmark corpus from files every machine of
# this kind carries: one text file and a few large binaries.
#
# The text file is a tar of the C++ standard headers with a fixed member
# order, owner, mode and time, so two machines with the same packages make
# the same bytes; the binaries are copied as they are. The script ends by
# printing the size and SHA-256 of each file (also kept in MANIFEST), so
# figures from two machines can be told to come from the same corpus.
#
# Usage: bench/make_corpus.sh [output-dir]     (default: build-bench/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-bench/corpus}"

headers=/usr/include/c++/12
binaries=(
  /usr/bin/cmake
  /usr/lib/x86_64-linux-gnu/libstdc++.so.6
  /usr/lib/gcc/x86_64-linux-gnu/12/cc1plus
)

for f in "$headers" "${binaries[@]}"; do
  if [ ! -e "$f" ]; then
    echo "make_corpus: $f is missing on this machine" >&2
    exit 1
  fi
done

mkdir -p "$out"
tar --create --file="$out/cxx-headers.tar.tmp" --format=gnu \
    --sort=name --owner=0 --group=0 --numeric-owner \
    --mode='a+rX,u+w,go-w' --mtime='1980-01-01 00:00:00Z' \
    -C "$(dirname "$headers")" "$(basename "$headers")"
mv "$out/cxx-headers.tar.tmp" "$out/cxx-headers.tar"

for f in "${binaries[@]}"; do
  cp -L "$f" "$out/$(basename "$f").tmp"
  mv "$out/$(basename "$f").tmp" "$out/$(basename "$f")"
done

(
  cd "$out"
  for f in cxx-headers.tar "${binaries[@]##*/}"; do
    printf '%10d  %s\n' "$(stat -c %s "$f")" "$(sha256sum "$f")"
  done
) > "$out/MANIFEST"
cat "$out/MANIFEST"

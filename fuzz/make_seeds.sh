#!/usr/bin/env bash
# make_seeds.sh - makes the seed corpora of the archive fuzz targets with zok.
#
# A fuzzer that starts from nothing spends its first minutes learning the
# marker and the header checks; seeds made by the real writer start it
# inside the format. The inputs are small and made from fixed data and
# times, so the seeds stay small in the tree and come out the same on every
# run, but for the date in the authenticity record:
#   fuzz/seeds/fuzz_blocks   archives: stored, every level, solid, audio,
#                            enciphered (password "secret", which the target
#                            uses), comment and authenticity, a volume set
#                            (its volumes one after another), behind a stub
#   fuzz/seeds/fuzz_unpack   packed streams cut out of those archives, with
#                            the target's call header in front
#   fuzz/seeds/fuzz_install  archives whose comment is an installation script
#                            (masks, a progress box, the events), plain,
#                            solid, enciphered and with authenticity, behind
#                            the target's switch byte
# Usage: fuzz/make_seeds.sh [path/to/zok]     (default: build/bin/zok)
set -euo pipefail
cd "$(dirname "$0")/.."
zok=$(realpath "${1:-build/bin/zok}")
blocks=$PWD/fuzz/seeds/fuzz_blocks
unpack=$PWD/fuzz/seeds/fuzz_unpack
install=$PWD/fuzz/seeds/fuzz_install
mkdir -p "$blocks" "$unpack" "$install"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Fixed input: text, bytes from a fixed generator, an 8-bit sampled tone.
mkdir -p in/docs
awk 'BEGIN { for (i = 0; i < 120; i++) printf "line %d of the sample text, archive volume cipher\r\n", i }' > in/docs/TEXT.TXT
LC_ALL=C awk 'BEGIN { x = 12345; for (i = 0; i < 600; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 8388608) % 256 } }' > in/BYTES.BIN
LC_ALL=C awk 'BEGIN { for (i = 0; i < 1500; i++) printf "%c", int(128 + 90 * sin(i / 7.0) + (i % 5)) }' > in/TONE.RAW
# Fixed times too, so the headers come out the same.
find in -exec touch -d '2020-01-02 03:04:05' {} +
printf 'A comment with \033[1mANSI\033[0m sequences\r\n' > comment.txt
printf 'secret\n' > password
head -c 700 /dev/zero | tr '\0' 'M' > stub

make() {  # name, zok a options...
    local name=$1
    shift
    rm -f "$name".*
    "$zok" a "$@" "$name.zok" in >/dev/null
}
make stored -m0;           cp stored.zok "$blocks/stored"
for level in 1 2 3 4 5; do make "level$level" "-m$level"; cp "level$level.zok" "$blocks/level$level"; done
make solid -s -m3;         cp solid.zok "$blocks/solid"
make audio -mm -m3;        cp audio.zok "$blocks/audio"
make cipher -m3 --password-file password; cp cipher.zok "$blocks/enciphered"
make cipher0 -m0 --password-file password; cp cipher0.zok "$blocks/enciphered_stored"
make signed -m3 -z comment.txt -av "Seed Maker"; cp signed.zok "$blocks/comment_authenticity"
make set -m3 -s --password-file password -v 1500
cat set.zok set.[zZ]0[0-9] > "$blocks/volume_set"
rm -f setup setup.*
"$zok" a -sfx --stub stub -m3 setup in >/dev/null
cp setup "$blocks/behind_stub"

# A field of the archive at an offset: little-endian, width 2 or 4.
field() {  # file offset width
    od -An -tu"$3" -j "$2" -N "$3" --endian=little "$1" | tr -d ' '
}

# The packed data of the entry with the given (DOS) name in an archive.
stream_of() {  # archive name
    local at=$((7 + $(field "$1" 12 2)))
    while [ "$at" -lt "$(stat -c %s "$1")" ]; do
        local size=$(field "$1" $((at + 5)) 2)
        local packed=$(field "$1" $((at + 7)) 4)
        local length=$(field "$1" $((at + 26)) 2)
        if [ "$(tail -c +$((at + 33)) "$1" | head -c "$length")" = "$2" ]; then
            tail -c +$((at + size + 1)) "$1" | head -c "$packed"
            return
        fi
        at=$((at + size + packed))
    done
    echo "no entry $2 in $1" >&2
    exit 1
}

# One call of the unpack target: count bytes asked, all requests answered.
call_header() {  # count solid slice_in_64_byte_units
    local n=$1
    printf "\\$(printf %03o $(( ((n & 0x7F) << 1) | $2 )))"
    printf "\\$(printf %03o $(( (n >> 7) & 0xFF )))"
    printf "\\$(printf %03o $(( 0xE0 | ((n >> 15) & 7) )))"
    printf '\000'
    printf "\\$(printf %03o "$3")"
}

text='in\docs\TEXT.TXT'
for seed in level1 level3 level5; do
    { printf '\000'; call_header "$(stat -c %s in/docs/TEXT.TXT)" 0 0; stream_of "$seed.zok" "$text"; } > "$unpack/$seed"
done
{ printf '\000'; call_header 1500 0 0; stream_of audio.zok 'in\TONE.RAW'; } > "$unpack/audio"
# Two calls on one decompressor, the second continuing the stream: the first
# two entries of the solid archive.
stream_of solid.zok 'in\BYTES.BIN' > first
stream_of solid.zok 'in\TONE.RAW' > second
units=$(( ($(stat -c %s first) + 63) / 64 ))
{
    printf '\001'
    call_header 600 0 "$units"
    call_header 1500 1 0
    cat first
    head -c $((units * 64 - $(stat -c %s first))) /dev/zero
    cat second
} > "$unpack/solid_two_calls"
# Installers: the archive at offset 0 (the installer also takes a plain
# archive), its comment a script that selects, draws a box and counts.
printf 'INCLUDE "*.TXT", "IN\\*.BIN"\r\nEXCLUDE "*.RAW"\r\nOVERWRITE UPDATE\r\nDEFBAR 15, 1, 14, 8, 10, 16, 40\r\nPROC FileDone\r\nN = N + 1\r\nENDP\r\n' > script.txt
installer() {  # name switches options...
    local name=$1 switches=$2
    shift 2
    make "$name" -z script.txt "$@"
    { printf "\\$switches"; cat "$name.zok"; } > "$install/$name"
}
installer plain 000 -m3
installer stored 001 -m0
installer solid 000 -s -m3
installer enciphered 002 -m3 --password-file password
installer signed 000 -m3 -av "Seed Maker"
ls -l "$blocks" "$unpack" "$install"

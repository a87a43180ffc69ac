#!/usr/bin/env bash
# make_seeds.sh - makes the seed corpora of the fuzz targets.
#
# A fuzzer that starts from nothing spends its first minutes learning the
# marker and the header checks; seeds made by the real writer start it
# inside the format, and seeds in each target's own layout start it inside
# the target's choices. The inputs are made from fixed data and times, so
# they come out the same on every run (the authenticity record's date
# aside) and stay small in the tree:
#   fuzz_blocks      archives: stored, every level, solid, audio, enciphered
#                    (password "secret", which the targets use), comment and
#                    authenticity, directories and modes, a volume set (its
#                    volumes one after another), behind a stub
#   fuzz_unpack      packed streams of 15 to 40 KB cut out of archives (text
#                    and bytes at several levels, audio, a solid pair), with
#                    the target's call header in front
#   fuzz_sfx, fuzz_zok_read, fuzz_update
#                    those archives behind each target's switch byte, with
#                    the switches that choose its commands
#   fuzz_install     archives whose comment is an installation script
#                    (masks, a destination, a progress box, the events), plain,
#                    stored, solid, enciphered, signed and a volume set
#   fuzz_writer, fuzz_volumes, fuzz_dos_commands, fuzz_convert,
#   fuzz_terminal_keys
#                    inputs in the layouts their targets describe
# The seeds of fuzz_script, fuzz_config, fuzz_ansi, fuzz_comment_text and
# the comment readers are written by hand and kept as they are.
# Usage: fuzz/make_seeds.sh [path/to/zok]     (default: build/bin/zok)
set -euo pipefail
cd "$(dirname "$0")/.."
zok=$(realpath "${1:-build/bin/zok}")
seeds=$PWD/fuzz/seeds
for target in fuzz_blocks fuzz_unpack fuzz_sfx fuzz_install fuzz_zok_read fuzz_update fuzz_writer \
              fuzz_volumes fuzz_dos_commands fuzz_convert fuzz_terminal_keys; do
    rm -rf "${seeds:?}/$target"
    mkdir -p "$seeds/$target"
done
blocks=$seeds/fuzz_blocks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Fixed input: text, bytes from a fixed generator, an 8-bit sampled tone,
# an empty file, a read-only file and a folder of its own.
mkdir -p in/docs in/empty
awk 'BEGIN { for (i = 0; i < 120; i++) printf "line %d of the sample text, archive volume cipher\r\n", i }' > in/docs/TEXT.TXT
LC_ALL=C awk 'BEGIN { x = 12345; for (i = 0; i < 600; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 8388608) % 256 } }' > in/BYTES.BIN
LC_ALL=C awk 'BEGIN { for (i = 0; i < 1500; i++) printf "%c", int(128 + 90 * sin(i / 7.0) + (i % 5)) }' > in/TONE.RAW
: > in/EMPTY.DAT
printf 'read only\r\n' > in/docs/READ.ME
chmod 444 in/docs/READ.ME
chmod 750 in/empty
# Fixed times too, so the headers come out the same.
find in -exec touch -d '2020-01-02 03:04:05' {} +
printf 'A comment with \033[1mANSI\033[0m sequences\r\n' > comment.txt
printf 'secret\n' > password
head -c 700 /dev/zero | tr '\0' 'M' > stub

make() {  # name, zok a options...
    local name=$1
    shift
    rm -f "$name".*
    "$zok" a -q -j 1 "$@" "$name.zok" in >/dev/null
}
make stored -m0;           cp stored.zok "$blocks/stored"
for level in 1 2 3 4 5; do make "level$level" "-m$level"; cp "level$level.zok" "$blocks/level$level"; done
make solid -s -m3;         cp solid.zok "$blocks/solid"
make audio -mm -m3;        cp audio.zok "$blocks/audio"
make cipher -m3 --password-file password; cp cipher.zok "$blocks/enciphered"
make cipher0 -m0 --password-file password; cp cipher0.zok "$blocks/enciphered_stored"
make signed -m3 -z comment.txt -av "Seed Maker"; cp signed.zok "$blocks/comment_authenticity"
make signed0 -m0 -z comment.txt -av "Seed Maker"; cp signed0.zok "$blocks/comment_authenticity_stored"
make set -m3 -s --password-file password -v 1500
cat set.zok set.[zZ]0[0-9] > "$blocks/volume_set"
make plainset -m0 -v 1200
cat plainset.zok plainset.[zZ]0[0-9] > "$blocks/volume_set_stored"
rm -f setup setup.*
"$zok" a -q -sfx --stub stub -m3 setup in >/dev/null
cp setup "$blocks/behind_stub"

# Behind a switch byte (written in octal): the archives for the targets
# that run a program's loop over them.
behind() {  # target name switches file
    { printf "\\$3"; cat "$4"; } > "$seeds/$1/$2"
}
for seed in stored level3 solid enciphered comment_authenticity_stored volume_set behind_stub; do
    behind fuzz_sfx "$seed" 000 "$blocks/$seed"
done
behind fuzz_sfx test_level5 001 "$blocks/level5"
behind fuzz_sfx list_audio 002 "$blocks/audio"
behind fuzz_sfx terminal_signed 004 "$blocks/comment_authenticity"
behind fuzz_sfx stored_set 000 "$blocks/volume_set_stored"
for seed in stored level3 solid audio comment_authenticity_stored volume_set_stored behind_stub; do
    behind fuzz_zok_read "$seed" 004 "$blocks/$seed"
done
behind fuzz_zok_read enciphered 024 "$blocks/enciphered"
behind fuzz_zok_read encrypted_set 021 "$blocks/volume_set"
behind fuzz_zok_read test_level1 001 "$blocks/level1"
behind fuzz_zok_read list_signed 002 "$blocks/comment_authenticity"
behind fuzz_zok_read comment_signed 003 "$blocks/comment_authenticity"
behind fuzz_zok_read mask_level2 044 "$blocks/level2"
# Update: delete entry k (bits 1-3) or by mask (bit 4), or add (bit 0), at
# a level (bits 5-6).
behind fuzz_update delete_first 000 "$blocks/stored"
behind fuzz_update delete_mask 020 "$blocks/level3"
behind fuzz_update delete_signed 004 "$blocks/comment_authenticity"
behind fuzz_update add_stored 001 "$blocks/stored"
behind fuzz_update replace_level3 163 "$blocks/level3"
behind fuzz_update add_behind_stub 041 "$blocks/behind_stub"
behind fuzz_update add_to_signed 141 "$blocks/comment_authenticity_stored"

# The packed data of the entry with the given (DOS) name in an archive.
field() {  # file offset width
    od -An -tu"$3" -j "$2" -N "$3" --endian=little "$1" | tr -d ' '
}
stream_of() {  # archive name
    local at=$((7 + $(field "$1" 12 2)))
    while [ "$at" -lt "$(stat -c %s "$1")" ]; do
        local size=$(field "$1" $((at + 5)) 2)
        local packed=$(field "$1" $((at + 7)) 4)
        local length=$(field "$1" $((at + 26)) 2)
        # head reads only what it needs and tail takes all of it: no pipe
        # is cut short under pipefail.
        if [ "$(head -c $((at + 32 + length)) "$1" | tail -c "$length")" = "$2" ]; then
            head -c $((at + size + packed)) "$1" | tail -c "$packed"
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

# Streams of 15 to 40 KB, so that the decoder refills its input buffer
# more than once: a long text, bytes that hardly pack, a long tone.
mkdir -p big
awk 'BEGIN { srand(1); split("archive volume entry header packed window stream table cipher name comment data", w, " ");
  for (i = 0; i < 3200; i++) printf "%d: the %s of %s holds %d %s\r\n", i, w[1 + int(rand() * 12)], w[1 + int(rand() * 12)], int(rand() * 100000), w[1 + int(rand() * 12)] }' > big/TEXT.TXT
LC_ALL=C awk 'BEGIN { srand(2); for (i = 0; i < 30000; i++) printf "%c", (i % 64 < 56 ? int(rand() * 256) : 65 + i % 26) }' > big/BYTES.BIN
LC_ALL=C awk 'BEGIN { srand(3); for (i = 0; i < 70000; i++) printf "%c", int(128 + 100 * sin(i / 11.0) * cos(i / 1300.0) + rand() * 12) }' > big/TONE.RAW
find big -exec touch -d '2020-01-02 03:04:05' {} +
bigmake() {  # name, zok a options...
    local name=$1
    shift
    rm -f "$name".zok
    "$zok" a -q -j 1 "$@" "$name.zok" big >/dev/null
}
unpack_seed() {  # seed archive entry size
    { printf '\000'; call_header "$4" 0 0; stream_of "$2" "$3"; } > "$seeds/fuzz_unpack/$1"
}
text_size=$(stat -c %s big/TEXT.TXT)
for level in 1 3 5; do
    bigmake "big$level" "-m$level"
    unpack_seed "text_level$level" "big$level.zok" 'big\TEXT.TXT' "$text_size"
    unpack_seed "bytes_level$level" "big$level.zok" 'big\BYTES.BIN' 30000
done
bigmake bigaudio -mm -m3
unpack_seed audio bigaudio.zok 'big\TONE.RAW' 70000
# Two calls on one decompressor, the second continuing the stream: the
# two entries of a solid archive, the first one's stream within the 16,320
# bytes a call's slice can hold.
mkdir -p pair
head -c 12000 big/BYTES.BIN > pair/A.BIN
head -n 1600 big/TEXT.TXT > pair/B.TXT
find pair -exec touch -d '2020-01-02 03:04:05' {} +
rm -f pair.zok
"$zok" a -q -j 1 -s -m3 pair.zok pair >/dev/null
stream_of pair.zok 'pair\A.BIN' > first
stream_of pair.zok 'pair\B.TXT' > second
units=$(( ($(stat -c %s first) + 63) / 64 ))
{
    printf '\001'
    call_header 12000 0 "$units"
    call_header "$(stat -c %s pair/B.TXT)" 1 0
    cat first
    head -c $((units * 64 - $(stat -c %s first))) /dev/zero
    cat second
} > "$seeds/fuzz_unpack/solid_two_calls"

# Installers: the archive at offset 0 (the installer also takes a plain
# archive), its comment a script that selects, sets a destination, draws a
# box and counts, with the events.
printf '%s\r\n' \
    'DestDir = "SUB"' \
    'INCLUDE "*.TXT", "IN\*.BIN", "*.ME"' \
    'EXCLUDE "*.RAW"' \
    'OVERWRITE UPDATE' \
    'DEFBAR 15, 1, 14, 8, 10, 16, 40' \
    'IF AVPresent = "1"' \
    'TEXT AVUserName' \
    'ENDIF' \
    'INSTALL' \
    'PROC FileDone' \
    'N = N + 1' \
    'ENDP' \
    'PROC ChangeVol' \
    'V = Par1' \
    'ENDP' \
    'PROC Error' \
    'MESSAGE 10, 5, "Failure", Par1' \
    'ENDP' \
    'PROC ArcDone' \
    'TEXT "done"' \
    'ENDP' > script.txt
installer() {  # name switches options...
    local name=$1 switches=$2
    shift 2
    make "$name" -z script.txt "$@"
    local files=("$name".zok)
    for f in "$name".[zZ]0[0-9]; do
        if [ -e "$f" ]; then files+=("$f"); fi
    done
    { printf "\\$switches"; cat "${files[@]}"; } > "$seeds/fuzz_install/$name"
}
installer plain 000 -m3
installer stored 001 -m0
installer solid 002 -s -m3
installer enciphered 004 -m3 --password-file password
installer signed 000 -m0 -av "Seed Maker"
installer volumes 000 -m0 -v 2000

# The writer's plans (round_trip.h): level, switches, volume size (64-byte
# units), the comment, then entries: a kind byte (kind | name length - 1
# << 2), the name's bytes, the data.
plan() {  # target name bytes (as printf escapes)
    printf "$3" > "$seeds/$1/$2"
}
plan fuzz_writer stored_files '\000\000\000\000\020ABCDE\005\000hello\025abcd\360ef\003\000xyz\002DIR\003E'
plan fuzz_writer level3_text '\003\000\000\000\021TEXT\0200\000\000\034BYTES\000\001\001'
plan fuzz_writer solid_comment '\003\011\000\000\013A comment\r\n\021ONE\100\000\000\021TWO\100\000\003'
plan fuzz_writer enciphered_audio '\003\006\000\000\031TONE\0200\000\002\000SMALL\004\000ABCD'
plan fuzz_writer signed_level5 '\005\030\000\000\004hi\r\n\021WORDS\030\000\000\361NAME\344\001\000Z'
plan fuzz_writer segments_many_workers '\001\140\000\000\001A\000\365\000\005BC\140\001'
plan fuzz_volumes small_volumes '\000\000\020\000\020ABCDE\005\000hello\021TEXT\0200\000\000'
plan fuzz_volumes solid_enciphered '\003\005\040\000\021ONE\0300\000\001\021TWO\0100\000\003'
plan fuzz_volumes signed_volumes '\003\030\030\000\004hi\r\n\021WORDS\0200\000\000\002DIR'
plan fuzz_volumes too_small '\003\000\001\000\021BIG\0100\000\001'

# DOS commands: files (count, then name length, name, folder), then
# commands (verb, argument count, then folder and pattern per argument).
plan fuzz_dos_commands delete_mask '\004\005\006\007\010\011\000\004\006\007\010\011\001\003\000\001\000\002\002\010\000\002\002\010'
plan fuzz_dos_commands rename_copy '\003\003\000\001\002\000\003\001\002\003\001\003\002\004\003\014\000\002\000\002\002\010\000\003\001\014\000\001\014'
plan fuzz_dos_commands through_links '\002\003\000\001\002\000\004\001\002\003\000\001\003\002\014\014\002\002\003\002\000\001\014\002\002\016\002'

# The converter: switches, name length and name, then the stand-in
# archive (4 bytes of head, a flags byte, entries of name length, name,
# 16-bit size and bytes).
convert() {  # name switches name_bytes archive_bytes (printf escapes)
    printf "$2$3$4" > "$seeds/fuzz_convert/$1"
}
convert old_two_files '\000' '\003\001\002\003\004' 'SI1\000\000\005A.TXT\005\000hello\005B.BIN\003\000\001\002\003'
convert zip_signature '\001' '\002\010\011\012' 'PK\003\004\000\004NOTE\002\000hi'
convert arj_signature_keep_time '\006' '\002\020\021\022' '\140\352\000\000\000\001X\001\000x'
convert repack_with_comment '\203' '\002\030\031\032' 'SI1\000\000\001Y\002\000yy'
convert pattern_name_lists '\140' '\004\040\041\042\043\044' 'SI1\000\000\005C.TMP\001\000c\001D\001\000d'
convert extract_fails '\000' '\001\005\006' 'SI1\000\001\001E\001\000e'
convert test_fails_abort '\020' '\001\007\010' 'SI1\000\000\010FAILTEST\001\000f'
convert nested_ratio '\050' '\001\011\012' 'SI1\000\000\005N.OLD\016\000SI1\000\000\001M\003\000mmm\001P\020\000pppppppppppppppp'

# Terminal keys: a switch byte, then what a terminal sends: arrows,
# editing and function keys, a mouse report, UTF-8 typing, a lone ESC.
plan fuzz_terminal_keys vt_keys '\000\033[A\033[B\033OC\033[D\033[1~\033[4~\033[11~\033[24~\033[[A\033[3~'
plan fuzz_terminal_keys mouse_and_utf8 '\005\033[<0;10;5M\033[<0;10;5m\303\251\342\224\200abc\177\033'
plan fuzz_terminal_keys extended_and_cut '\002\000\110\000\120x\033[1;5A\033[<64;200;300M\033['
du -sh "$seeds"

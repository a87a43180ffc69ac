#!/usr/bin/env bash
# e2e.sh - the Windows programs end to end under wine, and archives crossing
# between the Linux and the Windows zok.
#
# Usage: tests/windows/e2e.sh WINDOWS_BIN LINUX_BIN
#   WINDOWS_BIN holds zok.exe, zoksfx.exe, zokinst.exe and zokconv.exe;
#   LINUX_BIN holds the Linux zok with the Windows stubs beside it.
# WINEPREFIX and WINEDEBUG come from the caller (scripts/test-windows.sh),
# which keeps a wineserver running. Each case compares bytes, exit codes
# and the lines the programs print; the last line is "N passed, N failed".
set -uo pipefail

win_bin=$(cd "$1" && pwd)
linux_bin=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zok-windows-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
current=""

start() {
  current=$1
  mkdir -p "$work/$current"
  cd "$work/$current" || exit 1
}
pass() { passed=$((passed + 1)); echo "PASS $current${1:+: $1}"; }
fail() { failed=$((failed + 1)); echo "FAIL $current: $1"; }
# expect WHAT CONDITION...: the condition (a command) must succeed.
expect() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
same_tree() { diff -r "$1" "$2" >/dev/null; }
contains() { grep -qF -- "$2" "$1"; }
# run_wine OUT RC_FILE PROGRAM ARGS...: standard input from the caller.
run_wine() {
  local out=$1 rc=$2
  shift 2
  wine "$@" >"$out" 2>&1
  echo $? >"$rc"
}

# The files every case packs: text, binary data that packs and data that
# does not, a folder, and a name with a blank.
make_files() {
  mkdir -p files/docs "files/two words"
  printf 'first line\r\nsecond line\r\n' >files/README.TXT
  seq 1 20000 >files/docs/NUMBERS.TXT
  head -c 300000 /dev/urandom >files/docs/NOISE.BIN
  printf 'inside' >"files/two words/NOTE.TXT"
}

# ---- the plain self-extractor ------------------------------------------------

start stub_sizes
# The self-extractor searches the first 50,000 bytes of its file for the
# archive: its stub must end before that.
expect "zoksfx.exe is below 50,000 bytes" test "$(stat -c %s "$win_bin/zoksfx.exe")" -lt 50000
expect "the stub beside the Linux zok is the same file" cmp -s "$win_bin/zoksfx.exe" "$linux_bin/zoksfx.exe"

start sfx_made_on_linux
make_files
(cd files && "$linux_bin/zok" a -m3 -sfx --target windows ../setup.exe README.TXT docs "two words" >/dev/null)
expect "the stub is the Windows one" bash -c 'head -c 2 setup.exe | grep -q MZ'
mkdir out
(cd out && run_wine ../list.txt ../list.rc ../setup.exe -v </dev/null)
expect "lists with exit code 0" test "$(cat list.rc)" = 0
expect "the listing names an entry with its backslash" contains list.txt 'docs\NUMBERS.TXT'
(cd out && run_wine ../test.txt ../test.rc ../setup.exe -t </dev/null)
expect "tests every entry" test "$(cat test.rc)" = 0
expect "the test says Ok" contains test.txt 'Testing docs\NOISE.BIN'
(cd out && run_wine ../extract.txt ../extract.rc ../setup.exe </dev/null)
expect "extracts with exit code 0" test "$(cat extract.rc)" = 0
expect "extracts byte for byte" same_tree files out
expect "ends with Done" contains extract.txt 'Done'

start sfx_write_error
make_files
# The stub with the fault seam: the first write fails as a full disk does.
(cd files && "$linux_bin/zok" a -m3 -sfx --stub "$win_bin/zoksfx_faults.exe" ../faults.exe README.TXT docs >/dev/null)
mkdir out
(cd out && ZOK_FAULT=full:1 run_wine ../out.txt ../out.rc ../faults.exe </dev/null)
expect "a full disk fails the run with exit code 1" test "$(cat out.rc)" = 1
expect "and leaves no partial file" test ! -e out/README.TXT
(cd out && run_wine ../again.txt ../again.rc ../faults.exe </dev/null)
expect "without the fault the same stub extracts" same_tree files/docs out/docs

start sfx_refuses_windows_names
mkdir -p files
printf 'device' >files/x
# An archive whose entry is named CON: Linux keeps such a name, Windows
# would open the console device with it.
(cd files && cp x CON && "$linux_bin/zok" a -sfx --target windows ../bad.exe CON >/dev/null)
mkdir out
(cd out && run_wine ../out.txt ../out.rc ../bad.exe </dev/null)
expect "a reserved name fails with exit code 1" test "$(cat out.rc)" = 1
expect "and nothing is made for it" test -z "$(ls out)"

# ---- the installer -------------------------------------------------------------

start installer_made_on_linux
make_files
printf '%s\r\n' 'SETCOLOR WHITE, BLUE' 'CLRSCR' 'GOTOXY 3, 2' 'TEXT "Installing the files"' \
  'DestDir = "target"' 'Free = GETDFREE' 'GOTOXY 3, 4' 'TEXT "Free: ", Free' \
  'Key = GETKEY' 'IF Key = 113' '  EXIT 7' 'ENDIF' 'INSTALL' >setup.txt
(cd files && "$linux_bin/zok" a -inst --target windows -z ../setup.txt ../setup.exe README.TXT docs "two words" >/dev/null)
printf 'k' >keys
ZOK_SCREEN_DUMP=screen.txt run_wine out.txt rc.txt ./setup.exe <keys
expect "installs with exit code 0" test "$(cat rc.txt)" = 0
expect "installs byte for byte" same_tree files target
expect "the screen dump shows the script's text" contains screen.txt 'Installing the files'
expect "the screen dump holds the cursor line" contains screen.txt 'cursor '
# GETDFREE measures the destination's drive: some bytes, not -1.
expect "the free space is measured" grep -qE 'Free: [1-9][0-9]*' screen.txt
rm -rf target screen.txt
printf 'q' >keys
ZOK_SCREEN_DUMP=screen.txt run_wine out.txt rc.txt ./setup.exe <keys
expect "the script's EXIT code comes back" test "$(cat rc.txt)" = 7
expect "and nothing is installed" test ! -e target
ZOK_SCREEN_DUMP=screen.txt run_wine out.txt rc.txt ./setup.exe </dev/null
expect "the end of the input ends the run with exit code 9" test "$(cat rc.txt)" = 9

# ---- zok.exe -------------------------------------------------------------------

start zok_exe
make_files
(cd files && run_wine ../add.txt ../add.rc "$win_bin/zok.exe" a -m3 ../set.zok README.TXT docs "two words")
expect "zok.exe a packs with exit code 0" test "$(cat add.rc)" = 0
run_wine test.txt test.rc "$win_bin/zok.exe" t set.zok
expect "zok.exe t passes" test "$(cat test.rc)" = 0
mkdir out
run_wine x.txt x.rc "$win_bin/zok.exe" x set.zok -o out
expect "zok.exe x extracts with exit code 0" test "$(cat x.rc)" = 0
expect "zok.exe x extracts byte for byte" same_tree files out
"$linux_bin/zok" t set.zok >linux_test.txt 2>&1
expect "the Linux zok tests zok.exe's archive" test $? = 0
mkdir linux_out
"$linux_bin/zok" x set.zok -o linux_out >/dev/null 2>&1
expect "the Linux zok extracts it byte for byte" same_tree files linux_out

start zok_exe_updates_archives
printf 'first' >A.TXT
printf 'second' >B.TXT
printf 'third' >C.TXT
run_wine add1.txt add1.rc "$win_bin/zok.exe" a X.ZOK A.TXT
run_wine add2.txt add2.rc "$win_bin/zok.exe" a X.ZOK B.TXT
expect "zok.exe a adds to the archive it made" test "$(cat add1.rc) $(cat add2.rc)" = "0 0"
run_wine t.txt t.rc "$win_bin/zok.exe" t X.ZOK
expect "which then holds both entries" bash -c \
  'test "$(cat t.rc)" = 0 && grep -q "^A.TXT .*OK" t.txt && grep -q "^B.TXT .*OK" t.txt'
run_wine d.txt d.rc "$win_bin/zok.exe" d X.ZOK A.TXT
run_wine t2.txt t2.rc "$win_bin/zok.exe" t X.ZOK
expect "zok.exe d takes an entry out" bash -c \
  'test "$(cat d.rc) $(cat t2.rc)" = "0 0" && ! grep -q A.TXT t2.txt && grep -q "^B.TXT .*OK" t2.txt'
# Without write permission wine shows the file as read-only.
cp X.ZOK RO.ZOK
cp X.ZOK kept.zok
chmod a-w RO.ZOK
run_wine ro_add.txt ro_add.rc "$win_bin/zok.exe" a RO.ZOK C.TXT
run_wine ro_del.txt ro_del.rc "$win_bin/zok.exe" d RO.ZOK B.TXT
expect "a read-only archive is refused by zok.exe a and d with exit code 1" \
  test "$(cat ro_add.rc) $(cat ro_del.rc)" = "1 1"
expect "saying why" contains ro_add.txt 'is read-only'
expect "and is left as it was" cmp -s RO.ZOK kept.zok

start zok_exe_reads_linux_archives
make_files
(cd files && "$linux_bin/zok" a -m5 -s ../linux.zok README.TXT docs "two words" >/dev/null)
run_wine test.txt test.rc "$win_bin/zok.exe" t linux.zok
expect "zok.exe tests a solid archive of the Linux zok" test "$(cat test.rc)" = 0
mkdir out
run_wine x.txt x.rc "$win_bin/zok.exe" x linux.zok -o out
expect "and extracts it byte for byte" same_tree files out

start zok_exe_makes_self_extractors
make_files
(cd files && run_wine ../sfx.txt ../sfx.rc "$win_bin/zok.exe" a -sfx ../made.exe README.TXT docs)
expect "zok.exe a -sfx takes zoksfx.exe beside it" test "$(cat sfx.rc)" = 0
mkdir out
(cd out && run_wine ../x.txt ../x.rc ../made.exe </dev/null)
expect "its self-extractor extracts" test "$(cat x.rc)" = 0
expect "byte for byte" diff -r files/docs out/docs

start volumes_past_the_hundredth
mkdir files
# 1 KiB volumes of data that does not pack: about 240 of them.
head -c 240000 /dev/urandom >files/DATA.BIN
(cd files && run_wine ../v.txt ../v.rc "$win_bin/zok.exe" a -v 1k ../SET.ZOK DATA.BIN)
expect "zok.exe writes a set of more than 100 volumes" test "$(cat v.rc)" = 0
expect "the 101st volume is SET.[00" test -e 'SET.[00'
expect "the volume after SET.[99 is SET.]00, never SET.\\00" test -e 'SET.]00'
run_wine t.txt t.rc "$win_bin/zok.exe" t SET.ZOK
expect "and zok.exe tests the whole set" test "$(cat t.rc)" = 0
"$linux_bin/zok" t SET.ZOK >linux_test.txt 2>&1
expect "so does the Linux zok, under the same names" test $? = 0

# ---- zokconv.exe ---------------------------------------------------------------

start zokconv_exe
make_files
# The stand-in for another format is zok.exe itself, under an extension of
# its own; the archive's name holds a blank, which the command line given
# to the archiver must keep.
printf '%s\r\n' '.ZOK' 'PACK zok a -r -zb $CMT$' 'TEST zok t' '.OLD' 'EXTR zok x' >ZOKCONV.CFG
(cd files && "$linux_bin/zok" a "../old archive.old" README.TXT docs >/dev/null)
run_wine conv.txt conv.rc "$win_bin/zokconv.exe" "old archive.old"
expect "zokconv.exe converts with exit code 0" test "$(cat conv.rc)" = 0
new=$(ls | grep -i '^old archive\.zok$')
expect "the new archive is there, the old one gone" test -n "$new" -a ! -e "old archive.old"
mkdir out
"$linux_bin/zok" x "$new" -o out >/dev/null 2>&1
expect "the converted archive holds the same files" same_tree files/docs out/docs

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

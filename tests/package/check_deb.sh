#!/usr/bin/env bash
# check_deb.sh - the Debian package as a user gets it: made by
# scripts/package.sh (which fails on any lintian error), unpacked with
# dpkg-deb into an empty root, and its programs run from there with only
# that root's bin folder on PATH.
#
# Checked: the files the package holds and their modes, its control fields
# (dependencies, suggestions, the conffile), that the packaged zok makes a
# self-extracting archive with the packaged stub which tests and extracts
# itself, that the packaged zokconv converts a ZIP archive with the
# packaged configuration and zok, that the example installer installs its
# files headless, the manual pages, and the completion of zok's commands,
# options and entries with Debian's bash-completion.
#
# Usage: tests/package/check_deb.sh [build-dir]   (default: build-deb)
set -uo pipefail
cd "$(dirname "$0")/../.."
dir="${1:-build-deb}"
scripts/package.sh "$dir" || { echo "check_deb: scripts/package.sh failed"; exit 1; }
deb=$(echo "$dir"/package/*.deb)

passed=0
failed=0
# check NAME COMMAND...: runs the command; it passes when it exits with 0.
check() {
  local name=$1
  shift
  if "$@" >/dev/null; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
# same NAME EXPECTED ACTUAL
same() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /'
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"

# The files, with their modes; the Windows stubs only when the package has them.
expected="-rw-r--r-- ./etc/zok/ZOKCONV.CFG
-rwxr-xr-x ./usr/bin/zok
-rwxr-xr-x ./usr/bin/zokconv
-rwxr-xr-x ./usr/bin/zokinst
-rwxr-xr-x ./usr/bin/zoksfx
-rwxr-xr-x ./usr/lib/zok/examples/setup.exe
-rw-r--r-- ./usr/lib/zok/examples/setup.txt
-rw-r--r-- ./usr/share/bash-completion/completions/zok
lrwxrwxrwx ./usr/share/bash-completion/completions/zokconv -> zok
-rw-r--r-- ./usr/share/doc/zok/changelog.gz
-rw-r--r-- ./usr/share/doc/zok/copyright
-rw-r--r-- ./usr/share/man/man1/zok.1.gz
-rw-r--r-- ./usr/share/man/man1/zokconv.1.gz
-rw-r--r-- ./usr/share/man/man1/zokinst.1.gz
-rw-r--r-- ./usr/share/man/man1/zoksfx.1.gz"
contents=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{ $2 = $3 = $4 = $5 = ""; print }' |
  tr -s ' ' | grep -v -e '/usr/bin/zoksfx.exe' -e '/usr/bin/zokinst.exe' \
    -e '/usr/share/lintian/overrides/zok' | sort -k2)
same "the package's files" "$expected" "$contents"
check "every file owned by root" test -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"
if dpkg-deb -c "$deb" | grep '/usr/bin/zoksfx.exe' >/dev/null; then
  check "the Windows stubs beside zok, not executable" test \
    "$(dpkg-deb -c "$deb" | grep -c -e '-rw-r--r-- .*/usr/bin/zok\(sfx\|inst\).exe$')" = 2
fi

same "the conffile" "/etc/zok/ZOKCONV.CFG" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)"
check "the default configuration" cmp -s examples/ZOKCONV.CFG "$root/etc/zok/ZOKCONV.CFG"
depends=$(dpkg-deb --field "$deb" Depends)
check "dependencies from the binaries: $depends" grep -q 'libc6 (>= ' <<<"$depends"
check "dependencies from the binaries: $depends" grep -q 'libstdc++6 (>= ' <<<"$depends"
same "the default configuration's archivers suggested" "unzip, arj, arc, p7zip-full" \
  "$(dpkg-deb --field "$deb" Suggests)"
same "the changelog's version is the package's" "$(dpkg-deb --field "$deb" Version)" \
  "$(zcat "$root/usr/share/doc/zok/changelog.gz" | sed -n '1s/^zok (\([^)]*\)).*/\1/p')"

bin="$root/usr/bin"
in_root() { env -i HOME="$work/home" PATH="$bin" "$@"; }
mkdir -p "$work/home" "$work/src/docs" "$work/out"
printf 'read me\r\n' >"$work/src/README.TXT"
head -c 20000 /dev/urandom >"$work/src/docs/random.bin"
printf '#!/bin/sh\necho hi\n' >"$work/src/docs/run.sh"
chmod 755 "$work/src/docs/run.sh"
printf 'Made by the packaged zok\n' >"$work/comment.txt"

# The packaged zok takes the packaged stub from its own folder.
check "zok --version" test "$(in_root zok --version)" = "zok $(dpkg-deb --field "$deb" Version)"
check "zok a -sfx" bash -c "cd '$work/src' && env -i HOME='$work/home' PATH='$bin' \
  zok a -sfx -q -z ../comment.txt ../setup.exe README.TXT docs"
check "the archive begins with the packaged stub" \
  cmp -s -n "$(stat -c %s "$bin/zoksfx")" "$bin/zoksfx" "$work/setup.exe"
check "zok t" in_root zok t -q "$work/setup.exe"
check "the self-extractor tests itself" bash -c "cd '$work/out' && '$work/setup.exe' -t </dev/null >/dev/null"
check "the self-extractor extracts itself" bash -c "cd '$work/out' && '$work/setup.exe' </dev/null >/dev/null"
check "what it extracted is what was stored" diff -r "$work/src" "$work/out"
check "an executable comes out executable" test -x "$work/out/docs/run.sh"

# The packaged zokconv with the packaged configuration runs the packaged
# zok; unzip comes from the system.
mkdir -p "$work/conv"
(cd "$work/src" && zip -q -r "$work/conv/old.zip" .)
check "zokconv converts a ZIP archive" bash -c "cd '$work' && env -i HOME='$work/home' \
  PATH='$bin:/usr/bin:/bin' zokconv -c '$root/etc/zok/ZOKCONV.CFG' conv >/dev/null"
check "into a ZOK archive that holds its files" bash -c "env -i PATH='$bin' \
  zok x -q '$work/conv/old.ZOK' '$work/conv/x' && diff -r '$work/src' '$work/conv/x'"

# The example installer, headless: a key, Enter for the components, a
# folder, Enter to go on.
mkdir -p "$work/inst"
printf 'x\rinstalled\r\r' >"$work/keys"
check "the example installer installs its files" bash -c "cd '$work/inst' && \
  env -i HOME='$work/home' PATH='$bin' ZOK_SCREEN_DUMP='$work/screen.txt' \
  '$root/usr/lib/zok/examples/setup.exe' <'$work/keys' >/dev/null 2>&1 &&
  test -f installed/README.TXT && test -f installed/docs/NOTES.TXT"

for page in zok zoksfx zokinst zokconv; do
  check "the manual page of $page" bash -c "zcat '$root/usr/share/man/man1/$page.1.gz' |
    groff -man -Tutf8 -ww -z 2>&1 | (! grep .)"
done

# Completion as bash runs it on Tab, with the packaged file and zok, in a
# folder of its own (a folder named like an entry would change what is
# offered: readline marks it).
mkdir -p "$work/tab"
completed() {
  cd "$work/tab" && env -i HOME="$work/home" PATH="$bin:/usr/bin:/bin" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$2"
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    function=_zok
    [[ ${COMP_WORDS[0]} == zokconv ]] && function=_zokconv
    $function "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' bash "$1" "$root/usr/share/bash-completion/completions/${1%% *}" 2>/dev/null
}
same "completion: zok's commands" "--help --version a cw d l t x " "$(completed 'zok ')"
same "completion: the options of zok x" "-- --password-file -j -n -o -p -q " "$(completed 'zok x -')"
same "completion: the entries" "README.TXT docs/ " "$(completed "zok t $work/setup.exe ")"
same "completion: zokconv through its link" "--report --reserve " "$(completed 'zokconv --re')"

echo "check_deb: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# test-windows.sh - builds the Windows programs with MinGW-w64 (warnings are
# errors) into build-windows/, the programs in build-windows/bin, and runs
# their tests under wine: the unit tests through ctest, then the programs
# end to end (tests/windows/e2e.sh), with self-extractors and installers
# made by the Linux zok and archives crossing between the two systems.
# Installs what it needs (MinGW-w64, wine) on a machine without it.
# Usage: scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64

dir=build-windows
mkdir -p "$dir"
# One wine prefix for the run, inside the build folder; set before CMake
# runs the test programs to find their tests. No window is ever opened, so
# wine is not to offer the .NET and HTML runtimes it would ask about.
export WINEPREFIX="$PWD/$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One wineserver for every program of the run (each start would cost about
# half a second), ended however the script ends; the prefix is made with
# it the first time.
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot --init >/dev/null 2>&1

cmake -G Ninja -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZOK_WERROR=ON >/dev/null
cmake --build "$dir"
ls -l "$dir"/bin/zoksfx.exe "$dir"/bin/zokinst.exe "$dir"/bin/zok.exe "$dir"/bin/zokconv.exe
# Now and then, with many programs starting at once, wine fails to start a
# test program at all: it ends at once with no output (about one run of the
# whole suite in 25 here, a different test each time). Such a test is run
# again, up to three times in all; a test that fails in the program still
# fails every time.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --repeat until-pass:3

# The Linux zok, with the Windows stubs beside it (the Linux build makes
# them now that the cross compiler is there).
scripts/build.sh build
tests/windows/e2e.sh "$dir/bin" build/bin

#!/usr/bin/env bash
# package.sh - builds the Debian package of the ZOK tools: a Release build
# configured for the prefix /usr in its own folder (the tests are not built
# there), an installation of it made into a .deb by CPack, and lintian's
# check of that .deb, which fails the script when it finds an error.
#
# When a Windows build has made the Windows stubs (zoksfx.exe and
# zokinst.exe in build-windows/bin, or in the folder that ZOK_WINDOWS_STUBS
# names), they go into the package beside zok.
#
# Usage: scripts/package.sh [build-dir]     (default: build-deb)
# The package lands in BUILD-DIR/package/zok_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-dev brings dpkg-shlibdeps, which computes the package's dependencies
# from its binaries.
scripts/setup.sh dpkg-dev lintian
dir="${1:-build-deb}"

windows="${ZOK_WINDOWS_STUBS:-build-windows/bin}"
stubs=""
if [ -f "$windows/zoksfx.exe" ] && [ -f "$windows/zokinst.exe" ]; then
  stubs="$(realpath "$windows")"
  echo "package: with the Windows stubs of $stubs"
elif [ -n "${ZOK_WINDOWS_STUBS:-}" ]; then
  echo "package: $windows holds no zoksfx.exe and zokinst.exe" >&2
  exit 1
fi

cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOK_WERROR=ON -DZOK_BUILD_TESTS=OFF \
  -DZOK_DEBIAN_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr -DZOK_WINDOWS_STUBS_DIR="$stubs" >/dev/null
cmake --build "$dir"

rm -rf "$dir/package"
log="$dir/cpack.log"
if ! (cd "$dir" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
deb=$(echo "$dir"/package/*.deb)
echo "package: made $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Suggests

# Errors fail the script; warnings and notes are shown. lintian warns that
# it runs as root, which says nothing about the package.
echo "package: lintian $deb"
lintian --fail-on error "$deb" 2> >(grep -v "running with root privileges" >&2)
echo "package: lintian found no error"

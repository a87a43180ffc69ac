#!/usr/bin/env bash
# setup.sh - installs the Debian packages the build and the tests need, when
# they are missing, and any further packages named as arguments (the
# benchmarks name theirs). Safe to run again; does nothing when all are there.
set -euo pipefail

# zip, unzip, arj, arc and p7zip-full are the archivers the converter's tests
# drive; locales provides the locale sources its log tests compile.
packages=(cmake ninja-build g++ clang libgtest-dev libclang-rt-14-dev tmux zip unzip arj arc p7zip-full locales "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

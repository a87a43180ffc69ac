#!/usr/bin/env bash
# setup.sh - installs the Debian packages the build and the tests need, when
# they are missing, and any further packages named as arguments (the
# benchmarks name theirs). Safe to run again; does nothing when all are there.
set -euo pipefail

# What the build and the tests need, no more: the README's commands build
# with g++. clang and its sanitizer runtime are for CI's sanitizer and fuzz
# builds, which name them (.ci/run), and the packaging tools for
# scripts/package.sh, which names its own.
# zip, unzip, arj, arc and p7zip-full are the archivers the converter's tests
# drive, and GNU parallel the engine its shards are tested with; locales
# provides the locale sources its log tests compile; groff-base checks the
# manual pages; bash-completion runs the completion's tests.
packages=(cmake ninja-build g++ libgtest-dev tmux zip unzip arj arc p7zip-full parallel locales groff-base bash-completion "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Runs apt-get with its arguments. On a fresh machine another install (an
# unattended upgrade, a provisioning script) often holds the package
# manager's lock for a while: wait for it, up to lock_wait seconds, and say
# so, instead of failing at once.
lock_wait=300
apt_get() {
  local waited=0 errors
  errors=$(mktemp)
  while :; do
    if DEBIAN_FRONTEND=noninteractive $SUDO apt-get "$@" 2>"$errors"; then
      rm -f "$errors"
      return 0
    fi
    if grep -qiE "could not get lock|unable to acquire|unable to lock" "$errors" &&
       [ "$waited" -lt "$lock_wait" ]; then
      echo "setup: another program holds the package manager's lock; waiting (${waited} s of ${lock_wait} s)"
      sleep 10
      waited=$((waited + 10))
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return 1
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again: it installs only
# what is missing. Needs root (or sudo) when something is missing.
set -euo pipefail

packages=(
  g++ cmake make binutils pkg-config
  nlohmann-json3-dev libtinyobjloader-dev libstb-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libassimp-dev faketime
  clang libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds the whole tree with the address and undefined-behaviour sanitizers and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-asan"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DQDL_SANITIZE=ON -DQDL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 ctest --output-on-failure -j"$(nproc)"

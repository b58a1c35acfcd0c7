#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DQDL_FUZZ=ON -DQDL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target project_fuzz
"$build/bin/project_fuzz" -max_total_time="$seconds" -max_len=8192

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s each): the
# project file parser, the object file reader and the scene reader.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DQDL_FUZZ=ON -DQDL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target project_fuzz object_fuzz scene_fuzz
for f in project_fuzz object_fuzz scene_fuzz; do
  echo "== $f"
  mkdir -p "$build/corpus/$f"
  seeds=()
  [ "$f" = object_fuzz ] && [ -d "$here/../shared/objects" ] && seeds+=("$here/../shared/objects")
  "$build/bin/$f" -max_total_time="$seconds" -max_len=65536 "$build/corpus/$f" "${seeds[@]}" 2>&1 | tail -2
done

#!/usr/bin/env bash
# Configures the tree into build/ (or $QDL_BUILD_DIR) and builds it: everything, or only the
# targets named (`scripts/build.sh quendal quendal-modeler`).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QDL_BUILD_DIR:-$here/build}"
# An existing build keeps its settings; a new one is an optimised build with debugging symbols.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"

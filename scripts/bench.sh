#!/usr/bin/env bash
# Builds the tree and runs every benchmark (each `*_bench` program in build/bin), one after the
# other, each on one core. `--small` runs each once at a small size (QDL_BENCH_SMALL=1), so CI
# keeps them building and running; without it they run at the sizes docs/performance.md reports.
# Results land in build/bench-results/NAME.json as well as on the terminal.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QDL_BUILD_DIR:-$here/build}"
small=0
[ "${1:-}" = "--small" ] && small=1
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
mkdir -p "$build/bench-results"
# The last core: the first one takes most of the system's interrupts.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
status=0
for b in "$build"/bin/*_bench; do
  [ -x "$b" ] || continue
  name="$(basename "$b")"
  echo "== $name"
  args=(--benchmark_out="$build/bench-results/$name.json" --benchmark_out_format=json)
  if [ "$small" = 1 ]; then
    QDL_BENCH_SMALL=1 "${pin[@]}" "$b" "${args[@]}" --benchmark_min_time=0.01 || status=1
  else
    "${pin[@]}" "$b" "${args[@]}" || status=1
  fi
done
exit $status

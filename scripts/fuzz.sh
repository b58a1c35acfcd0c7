#!/usr/bin/env bash
# Builds every libFuzzer target (clang, address and undefined-behaviour sanitizers, asserts on)
# and runs each for SECONDS (default 30), as many at a time as there are cores (QDL_FUZZ_JOBS
# sets another limit).  Each target starts from its seeds (tests/fuzz/seeds/<target>, and the
# object files of tests/data/objects for the object reader) and keeps what it finds in build-fuzz/corpus/<target>
# for the next run.  Fails when any target finds a crash, a leak or a hang, printing the
# reproducer's path; the last lines of every target's log are printed either way.
#   Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# A reproducer runs again with `build-fuzz/bin/<target> <file>`; once fixed it is kept in
# tests/fuzz/regressions/<target>/, which the normal test run replays.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
shift || true
build="$here/build-fuzz"
jobs="${QDL_FUZZ_JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DQDL_FUZZ=ON -DQDL_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target fuzzers >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$build/bin" && ls | grep -E '^[a-z_]+_fuzz$' | sort)
fi

run_target() {
  local t="$1"
  local corpus="$build/corpus/$t" artifacts="$build/artifacts/$t" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  local inputs=("$corpus" "$here/tests/fuzz/seeds/$t")
  local max_len=16384
  if [ "$t" = object_fuzz ]; then
    max_len=32768
    inputs+=("$here/tests/data/objects")
  fi
  # Standard output (the plug-ins' message lines) is dropped; the findings go to standard error.
  "$build/bin/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" \
    >"$log" 2>&1
}

rm -rf "$build/artifacts"
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
  pids+=($!)
  names+=("$t")
done

failed=0
for i in "${!pids[@]}"; do
  t="${names[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build/logs/$t.log"
  summary="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)"
  execs="$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' || true)"
  printf '%-22s %s  (executions: %s)\n' "$t" "${summary:-no final line}" "${execs:-?}"
  found="$(find "$build/artifacts/$t" -type f 2>/dev/null | head -5)"
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    echo "  FINDING in $t (exit $status); log: $log"
    grep -E 'ERROR|SUMMARY|Assertion|runtime error' "$log" | head -5 | sed 's/^/  /'
    for f in $found; do echo "  reproducer: $f"; done
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Runs the bundled example and every preset through the real hosts, in a scratch folder, and
# checks that each run succeeds: every host exits 0, every Modeler run ends with result 0 and no
# error, every Layout run loads its scene and shows only its success lines, and the files hold
# what the guide says (copy counts, object counts, frame ranges). The example is run a second
# time under another date to show that its files do not depend on the clock.
# Usage: examples_test.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "${1:?usage: examples_test.sh BIN_DIR SOURCE_DIR}" && pwd)"
src="$(cd "${2:?usage: examples_test.sh BIN_DIR SOURCE_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The 32-bit count at the head of a project file.
set_count() { od -An -t d4 -N 4 "$1" | tr -d ' '; }

check_modeler_log() {  # LOG
  grep -q '"ev":"result","run":0,"code":0}' "$1" || fail "$1: the activation did not return 0"
  if grep -q '"ev":"message","kind":"error"' "$1"; then fail "$1: the plug-in showed an error"; fi
}
check_layout_log() {  # LOG SCENE OBJECTS FIRST LAST
  grep -q "\"ev\":\"scene\",\"file\":\"$2\",\"objects\":$3,.*\"first\":$4,\"last\":$5}" "$1" \
    || fail "$1: no scene $2 of $3 objects over frames $4 to $5"
  if grep -q '"ev":"scene_error"' "$1"; then fail "$1: a scene did not load"; fi
  # Every line the Layout plug-in showed must be one of its success lines.
  local odd
  odd="$(grep -o '"ev":"message","kind":"[a-z]*","text":"[^"]*"' "$1" | sed 's/.*"text":"//; s/"$//' |
    grep -v -E '^(Project has been loaded \([0-9]+ Coordinates Sets\)!|Scene .* is being produced\.\.\.|Scene Production completed!|Target has been loaded!|Project has been saved!)$')"
  [ -z "$odd" ] || fail "$1: unexpected lines: $odd"
}

# The example.
if bash "$src/examples/run.sh" "$bin" "$work/example" > "$work/example.out" 2>&1; then
  e="$work/example"
  check_modeler_log "$e/modeler.jsonl"
  check_layout_log "$e/layout.jsonl" rocks.lws 402 0 120
  [ "$(set_count "$e/rocks.qdl")" = 400 ] || fail "example: rocks.qdl does not hold 400 sets"
  for f in rocks.lwo terrain_with_rocks.lwo; do [ -s "$e/$f" ] || fail "example: no $f"; done
  # The two pictures, each a PNG file.
  for png in modeler-preview.png layout-preview.png; do
    [ "$(head -c 8 "$e/$png" 2>/dev/null | od -An -t x1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
      || fail "example: $png is not a PNG picture"
  done
  if faketime -f '2031-07-04 12:00:00' bash "$src/examples/run.sh" "$bin" "$work/again" \
      > "$work/again.out" 2>&1; then
    for f in rocks.qdl rocks.lwo rocks.lws terrain_with_rocks.lwo modeler-preview.png layout-preview.png; do
      cmp -s "$e/$f" "$work/again/$f" || fail "example: $f changes with the date"
    done
  else
    fail "example: the run under another date failed"; cat "$work/again.out"
  fi
else
  fail "example: examples/run.sh failed"; cat "$work/example.out"
fi

# The presets.
if bash "$src/examples/presets/run.sh" "$bin" "$work/presets" > "$work/presets.out" 2>&1; then
  p="$work/presets"
  for name in gentle-rocks hillside-trees crowd ring rocks-apart meadow-path; do
    check_modeler_log "$p/$name.modeler.jsonl"
  done
  [ "$(set_count "$p/gentle_rocks.qdl")" = 300 ] || fail "gentle-rocks: not 300 sets"
  [ "$(set_count "$p/hillside_trees.qdl")" = 250 ] || fail "hillside-trees: not 250 sets"
  [ "$(set_count "$p/crowd.qdl")" = 150 ] || fail "crowd: not 150 sets"
  # "At Every Point": one copy per template point (60), whatever "Number Of Copies:" holds (5).
  [ "$(set_count "$p/ring.qdl")" = 60 ] || fail "ring: not one set per template point"
  # Both fit their count at their minimum distance, the trees following the painted map.
  [ "$(set_count "$p/rocks_apart.qdl")" = 350 ] || fail "rocks-apart: not 350 sets"
  [ "$(set_count "$p/meadow_path.qdl")" = 400 ] || fail "meadow-path: not 400 sets"
  grep -q '"kind":"info","text":"Only ' "$p/rocks-apart.modeler.jsonl" "$p/meadow-path.modeler.jsonl" \
    && fail "rocks-apart, meadow-path: fewer copies fit than asked for"
  check_layout_log "$p/growing-trees.layout.jsonl" hillside_trees.lws 251 0 90
  check_layout_log "$p/debris-chunks.layout.jsonl" gentle_rocks.lws 301 0 96
  check_layout_log "$p/fly-to-target.layout.jsonl" ring.lws 61 0 60
  check_layout_log "$p/morphing-crowd.layout.jsonl" crowd.lws 152 0 60
  grep -q '"text":"Target has been loaded!"' "$p/fly-to-target.layout.jsonl" \
    || fail "fly-to-target: the target project was not loaded"
else
  fail "presets: examples/presets/run.sh failed"; cat "$work/presets.out"
fi

# The guide's two annotated scripts, taken from the guide itself: the Modeler's, then the
# Layout's, which loads the project the first one saved.
guide="$work/guide"
mkdir -p "$guide"
awk -v dir="$guide" '/^```json$/ {n++; out = dir "/script" n ".json"; next}
  /^```$/ {out = ""} out != "" {print > out}' "$src/docs/guide.md"
if [ -f "$guide/script1.json" ] && [ -f "$guide/script2.json" ]; then
  (cd "$guide" && "$bin/quendal-modeler" --template "$src/examples/terrain.obj" \
     --clipboard "$src/examples/rock.obj" --script script1.json --log modeler.jsonl \
     && "$bin/quendal-layout" --script script2.json --log layout.jsonl) > "$work/guide.out" 2>&1 \
    || { fail "guide: an annotated script failed"; cat "$work/guide.out"; }
  check_modeler_log "$guide/modeler.jsonl"
  check_layout_log "$guide/layout.jsonl" rocks.lws 401 0 120
else
  fail "guide: the two annotated scripts were not found"
fi

[ "$failures" -eq 0 ] && echo "examples: all runs succeeded"
exit $((failures > 0))

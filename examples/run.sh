#!/usr/bin/env bash
# The bundled example, end to end: the Modeler host spreads 50 rocks over a terrain and writes
# rocks.qdl and rocks.lwo; the Layout host loads the project, configures a "One by one" drop
# from the sky and writes rocks.lws. Everything lands in examples/output/.
# Usage: examples/run.sh BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: run.sh BIN_DIR}" && pwd)"
out="$here/output"
rm -rf "$out"
mkdir -p "$out"
cd "$out"

"$bin/quendal-modeler" --template "$here/terrain.obj" --clipboard "$here/rock.obj" \
  --script "$here/modeler.json" --log modeler.jsonl --save-model terrain_with_rocks.lwo
"$bin/quendal-layout" --script "$here/layout.json" --log layout.jsonl

echo
echo "example: written in $out:"
ls -l "$out"

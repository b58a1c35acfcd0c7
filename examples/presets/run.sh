#!/usr/bin/env bash
# Runs every preset of the guide's recipes, in the order their files need, in OUT_DIR (default
# examples/presets/output): first the Modeler presets, which write the projects, then the Layout
# presets, which read them. Each command line below is also how to run one preset by hand.
# Usage: examples/presets/run.sh BIN_DIR [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
examples="$(cd "$here/.." && pwd)"
bin="$(cd "${1:?usage: run.sh BIN_DIR [OUT_DIR]}" && pwd)"
out="${2:-$here/output}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cp "$here/figure_wave.obj" "$here/wave.env" "$out/"
cd "$out"

modeler() {  # NAME TEMPLATE CLIPBOARD
  echo "== $1 (Modeler)"
  "$bin/quendal-modeler" --template "$2" --clipboard "$3" --script "$here/$1.modeler.json" \
    --log "$1.modeler.jsonl" --save-model "${1//-/_}_model.lwo"
}
layout() {  # NAME
  echo "== $1 (Layout)"
  "$bin/quendal-layout" --script "$here/$1.layout.json" --log "$1.layout.jsonl"
}

modeler gentle-rocks "$examples/terrain.obj" "$examples/rock.obj"
modeler hillside-trees "$examples/terrain.obj" "$here/tree.obj"
modeler crowd "$examples/terrain.obj" "$here/figure.obj"
modeler ring "$here/ring.obj" "$examples/rock.obj"
modeler rocks-apart "$examples/terrain.obj" "$examples/rock.obj"
modeler meadow-path "$here/painted_terrain.obj" "$here/tree.obj"

layout growing-trees
layout debris-chunks
layout fly-to-target
layout morphing-crowd

echo
echo "presets: written in $out"

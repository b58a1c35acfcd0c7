#!/usr/bin/env bash
# The bundled example, end to end, in examples/output/:
#  1. the Modeler host spreads 400 rocks over a hilly terrain (gentle slopes only, standing on the
#     surface, scaled and turned at random) and writes rocks.qdl, rocks.lwo and the whole model;
#  2. the Layout host loads rocks.qdl, configures a flight over frames 0 to 120 (a motion file, a
#     morph target with an envelope, scale and heading ramps, fixed seeds), writes rocks.lws and
#     saves the project with its scene settings;
#  3. both hosts draw a picture: the model, and four frames of the scene with the rocks flying in
#     over the terrain; the Layout host also writes the scene, with the terrain, as binary glTF
#     (rocks.glb) and as a page that plays it in a browser (rocks.html).
# Nothing in it reads the clock, so every run writes the same files.
# Usage: examples/run.sh BIN_DIR [OUT_DIR]
# Without OUT_DIR the files land in examples/output/ and the pictures are also copied to
# docs/images/, where the guide shows them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: run.sh BIN_DIR [OUT_DIR]}" && pwd)"
out="${2:-$here/output}"
images=""
[ $# -lt 2 ] && images="$(cd "$here/.." && pwd)/docs/images"
rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cp "$here/rock_morph.obj" "$here/swoop.mot" "$here/swell.env" "$out/"
cd "$out"

"$bin/quendal-modeler" --template "$here/terrain.obj" --clipboard "$here/rock.obj" \
  --script "$here/modeler.json" --log modeler.jsonl --save-model terrain_with_rocks.lwo \
  --preview modeler-preview.png
"$bin/quendal-layout" --script "$here/layout.json" --log layout.jsonl --preview layout-preview.png \
  --ground "$here/terrain.obj" --preview-frames 0,40,80,120 --gltf rocks.glb --html rocks.html

if [ -n "$images" ]; then
  mkdir -p "$images"
  cp modeler-preview.png layout-preview.png "$images/"
fi

describe() {
  [ -f "$1" ] && printf '  %-24s %s\n' "$1" "$2"
  return 0
}
echo
echo "example: written in $out:"
describe rocks.qdl "the project: 400 rock positions, then the scene settings and file names"
describe rocks.lwo "the surfacing template: one plain rock, the object every copy in the scene loads"
describe terrain_with_rocks.lwo "the whole model: the terrain and the 400 scaled, turned, aligned rocks"
describe rocks.lws "the scene: a hidden null, the hidden morph target and 400 rocks flying in over frames 0 to 120"
describe modeler.jsonl "every host call of the Modeler run"
describe layout.jsonl "every host call of the Layout run"
describe modeler-preview.png "picture of the model (also in docs/images/)"
describe layout-preview.png "four frames of the scene over the terrain (also in docs/images/)"
describe rocks.glb "the scene as binary glTF 2.0, animated, with the terrain: for any viewer or 3D package"
describe rocks.html "a page that plays the scene: open it in a browser (it needs no network)"

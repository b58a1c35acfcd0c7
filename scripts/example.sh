#!/usr/bin/env bash
# Sets the machine up, builds what the example runs (the two plug-ins and the two hosts) and runs
# the bundled example end to end: 400 rocks spread over a terrain in the Modeler host, then the
# animated scene in the Layout host.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QDL_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" quendal qndlpro quendal-modeler quendal-layout
bash "$here/examples/run.sh" "$build/bin"

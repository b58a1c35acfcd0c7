#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and the tree's node packages (`npm ci`:
# three.js and esbuild, which the build bundles into the Layout host's page, puppeteer-core, which
# drives Chromium in the page's tests, and the glTF validator). Safe to run again: it installs only what is missing. Needs root (or
# sudo) when something is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  g++ cmake make binutils pkg-config
  nlohmann-json3-dev libtinyobjloader-dev libstb-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libassimp-dev faketime help2man man-db
  clang libclang-rt-14-dev libfuzzer-14-dev
  blender python3-numpy
)
# node and npm bundle the page and run the page's tests and the glTF validator; Chromium (Debian's
# own) is the browser of the page's tests.  A machine that has them already keeps its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 || packages+=(chromium)

# npm ci when a package of package.json is missing from node_modules.
node_packages() {
  local p
  for p in gltf-validator three esbuild puppeteer-core; do
    if [ ! -f "$here/node_modules/$p/package.json" ]; then
      (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
      return
    fi
  done
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  node_packages
  exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
node_packages

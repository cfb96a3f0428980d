#!/usr/bin/env bash
# Builds the program and runs it on the shipped sample content tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DZARNOK_TESTS=OFF -DZARNOK_BENCH=OFF >/dev/null
build/bin/zarnok import --yes examples/content/meshes/camp.model -o build/sample.glb
echo "Wrote $(pwd)/build/sample.glb"
# A picture of it, as the README shows it.
build/bin/zarnok render examples/content/meshes/camp.model -o build/sample.png >/dev/null
echo "Wrote $(pwd)/build/sample.png"
# The whole sample tree, as a modder converts a game's content folder.
build/bin/zarnok convert --format gltf --gallery examples/content -o build/sample-converted
echo "Converted the sample tree into $(pwd)/build/sample-converted (contact sheet: index.html)"

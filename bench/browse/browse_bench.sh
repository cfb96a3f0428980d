#!/usr/bin/env bash
# `zarnok browse`'s figures (bench/README.md): over a generated tree of 20,000 one-triangle
# models, the time from the command to the first painted sheet, pictures per second while the
# page scrolls (beside `convert --gallery`'s rate on 1,000 models of the same tree), and a second
# browse's first paint with every picture in view cached; then the sample's camp opened cold in
# 3D. Each browse starts with its cache as the figure needs (empty, or kept from the last).
#   bench/browse/browse_bench.sh BUILD_DIR    (BUILD_DIR configured with -DZARNOK_BENCH=ON;
#                                              the npm tools installed by scripts/test.sh)
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/zarnok_content_tree" "$work/tree" --tiny 20000 >/dev/null
begun=$(date +%s.%N)
"$build/bin/zarnok" convert --gallery --quiet --include 'meshes/tiny/d00[0-9]/*' \
    "$work/tree/content" -o "$work/gallery" 2>/dev/null
ended=$(date +%s.%N)
converted=$(find "$work/gallery/thumbnails" -name '*.png' | wc -l)
gallery_rate=$(echo "$converted / ($ended - $begun)" | bc -l)
printf '{"convertGallery": {"pictures": %d, "perSecond": %.1f}}\n' "$converted" "$gallery_rate"

node "$(dirname "$0")/browse_bench.js" "$build/bin/zarnok" "$work/tree/content" \
    "$source/examples/content" "$work/cache"

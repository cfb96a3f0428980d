#!/usr/bin/env bash
# The 3D viewer's and `zarnok serve`'s figures (bench/README.md): the million-triangle grid
# converted and opened in the viewer (navigation to first frame), plain and with --compress in
# turn (GRID_ONLY=1: only these), a sheet of 5,000 generated
# cards (open, a search typed), and thumbnails per second over loopback.
#   bench/viewer/viewer_bench.sh BUILD_DIR      (after scripts/test.sh installed the npm tools)
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
# serve runs in a command substitution, a subshell: the servers' ids go to a file, which the
# trap reads (an array set there would not reach it).
trap 'while read -r s; do kill "$s" 2>/dev/null || true; done <"$work/servers"; rm -rf "$work"' EXIT
: >"$work/servers"

serve() {  # FOLDER LOG: starts zarnok serve and prints its address
    "$build/bin/zarnok" serve "$1" --port 0 >"$2" 2>&1 &
    echo $! >>"$work/servers"
    for _ in $(seq 100); do
        grep -q 'at http://' "$2" && break
        sleep 0.1
    done
    sed -n 's/.* at \(http:[^ ]*\) .*/\1/p' "$2"
}

"$build/bin/viewer_grid" "$work/grid" >/dev/null
"$build/bin/zarnok" convert --gallery --quiet "$work/grid/content" -o "$work/grid-out"
"$build/bin/zarnok" convert --gallery --quiet --compress "$work/grid/content" -o "$work/grid-packed"
"$build/bin/contact_sheet_of_cards" "$work/cards" 5000 >/dev/null
grid=$(serve "$work/grid-out" "$work/grid.log")
packed=$(serve "$work/grid-packed" "$work/packed.log")
cards=$(serve "$work/cards" "$work/cards.log")
(cd "$work/cards" && find . -name '*.png' | sed 's|^\./||' | head -n 2000) |
    node -e "const l=require('fs').readFileSync(0,'utf8').trim().split('\n');
             console.log(JSON.stringify(l.map((p)=>process.argv[1]+p)))" "$cards" >"$work/urls.json"
ls -l "$work/grid-out/meshes/grid.glb" "$work/grid-packed/meshes/grid.glb" |
    awk '{printf "%s: %.2f MB\n", $NF, $5 / 1e6}'
NODE_PATH="$source/tests/gallery/browser/node_modules" node "$source/bench/viewer/viewer_bench.js" \
    "$grid" "$cards" "$work/urls.json" "$packed"

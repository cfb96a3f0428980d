#!/usr/bin/env bash
# Bytes of `--compress` .glb files beside Debian's `gltfpack -cc` run on our plain .glb of the
# same model, and what each export takes: the sample (with its LOD files), the million-triangle
# grid (viewer_grid) and the benchmark tree (zarnok_content_tree, every model summed).
#   bench/compress_bench.sh BUILD_DIR [OTHER_ZARNOK]
# OTHER_ZARNOK, another build's program, exports the plain files instead (main's, to compare
# with what is shipped); by default BUILD_DIR's own.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
zarnok=$build/bin/zarnok
plain_zarnok=${2:-$zarnok}
command -v gltfpack >/dev/null || { echo "gltfpack is not installed (Debian package gltfpack)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timed() {  # LABEL COMMAND...: runs it, and prints the wall time and peak memory
    local label=$1
    shift
    /usr/bin/time -f "$label: %e s, %M KB peak" "$@" 2>&1 >/dev/null | grep -v '^zarnok: texture' || true
}

bytes() { find "$@" -name '*.glb' -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }

row() {  # NAME PLAIN PACKED GLTFPACK
    awk -v n="$1" -v p="$2" -v c="$3" -v g="$4" 'BEGIN {
        printf "| %s | %d | %d | %d | %.3f | %.3f |\n", n, p, c, g, c / p, c / g }'
}

"$build/bin/viewer_grid" "$work/grid" >/dev/null
"$build/bin/zarnok_content_tree" "$work/tree" >/dev/null
sample=$source/examples/content/meshes/camp.model
grid=$work/grid/content/meshes/grid.model

for name in sample grid; do
    model=$sample
    [ "$name" = grid ] && model=$grid
    timed "$name plain" "$plain_zarnok" import --yes --quiet --include-lods "$model" -o "$work/$name.glb"
    timed "$name --compress" "$zarnok" import --yes --quiet --include-lods --compress "$model" \
        -o "$work/$name-packed.glb"
    timed "$name gltfpack -cc" gltfpack -cc -i "$work/$name.glb" -o "$work/$name-gltfpack.glb"
done
timed "tree plain" "$plain_zarnok" convert --quiet -j 2 "$work/tree/content" -o "$work/tree-plain"
timed "tree --compress" "$zarnok" convert --quiet -j 2 --compress "$work/tree/content" \
    -o "$work/tree-packed"
start=$(date +%s.%N)
(cd "$work/tree-plain" && find . -name '*.glb') | while read -r file; do
    mkdir -p "$(dirname "$work/tree-gltfpack/$file")"
    gltfpack -cc -i "$work/tree-plain/$file" -o "$work/tree-gltfpack/$file" >/dev/null
done
echo "tree gltfpack -cc, file by file: $(echo "$(date +%s.%N) - $start" | bc) s"

echo
echo "| | plain bytes | --compress | gltfpack -cc | of plain | of gltfpack |"
echo "|---|---:|---:|---:|---:|---:|"
for name in sample grid; do
    row "$name" "$(bytes "$work/$name.glb")" "$(bytes "$work/$name-packed.glb")" \
        "$(bytes "$work/$name-gltfpack.glb")"
done
row "tree ($(find "$work/tree-plain" -name '*.glb' | wc -l) models)" \
    "$(bytes "$work/tree-plain")" "$(bytes "$work/tree-packed")" "$(bytes "$work/tree-gltfpack")"

#!/usr/bin/env bash
# The contact sheet of a converted tree, opened from disk in headless Chromium: every picture
# loads, nothing else is fetched, no script error, the failed file is marked, sorting and the
# search box work (a search that hides every card says "no matches"). A second run keeps the pictures of files that are up to date. Then a sheet
# of 20,000 generated cards (from SHEET_OF_CARDS) is searched key by key and sorted, the cards
# on screen checked, and the times the page took printed (first card on screen, each keystroke
# and sort through the next frame: figures to compare, not judged here). The same tree, converted
# with its LOD files and served by `zarnok serve`, is shown in the 3D viewer (browser/check_viewer.js).
#   contact_sheet_browser_test.sh ZARNOK SOURCE_DIR ARTIFACT_DIR SHEET_OF_CARDS
set -euo pipefail
zarnok=$1 source=$2 artifacts=$3 sheet_of_cards=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

cp -r "$source/examples/content" "$work/content"
printf 'not a model' >"$work/content/meshes/broken.model"

status=0
"$zarnok" convert --gallery --meshes --quiet "$work/content" -o "$work/out" 2>"$work/first.log" ||
    status=$?
[ "$status" -eq 1 ] || { echo "first run: exit $status, expected 1"; cat "$work/first.log"; exit 1; }

cat >"$work/expect.json" <<'JSON'
{
  "cards": 4,
  "failed": ["meshes/broken.model"],
  "orders": {
    "name": ["meshes/broken.model", "meshes/camp.model", "meshes/figure.mesh", "meshes/figure_lod1.mesh"],
    "folder": ["meshes/broken.model", "meshes/camp.model", "meshes/figure.mesh", "meshes/figure_lod1.mesh"]
  },
  "searches": [
    {"text": "lod", "visible": ["meshes/figure_lod1.mesh"]},
    {"text": "FIG", "visible": ["meshes/figure.mesh", "meshes/figure_lod1.mesh"]},
    {"text": "camp", "visible": ["meshes/camp.model"]},
    {"text": "meshes/ .mesh", "visible": ["meshes/figure.mesh", "meshes/figure_lod1.mesh"]},
    {"text": "nothing-like-this", "visible": []}
  ]
}
JSON
node "$here/browser/check_sheet.js" "$work/out/index.html" "$artifacts/contact-sheet.png" \
    "$work/expect.json"

# Up-to-date files keep their pictures: not drawn again, and still on the sheet.
before=$(stat -c '%n %Y.%y' "$work"/out/thumbnails/meshes/*.png)
status=0
"$zarnok" convert --gallery --meshes --quiet "$work/content" -o "$work/out" 2>"$work/second.log" ||
    status=$?
summary=$(tail -n 1 "$work/second.log")
case "$summary" in
"0 converted, 3 up to date, 1 failed;"*) ;;
*) echo "second run: $summary"; exit 1 ;;
esac
after=$(stat -c '%n %Y.%y' "$work"/out/thumbnails/meshes/*.png)
[ "$before" = "$after" ] || { echo "pictures were drawn again"; exit 1; }
[ "$(grep -c '<img ' "$work/out/index.html")" -eq 3 ] || { echo "pictures left the sheet"; exit 1; }
echo "contact sheet checked; screenshot in $artifacts/contact-sheet.png"

# The 3D viewer: the tree with its LOD files, served by zarnok serve, against render's picture
# of camp from the front at the same size, without the LOD files the viewer opens with off. The
# tree converted with --compress is served below it, in packed/.
"$zarnok" convert --gallery --include-lods --meshes --quiet "$work/content" -o "$work/served" \
    2>/dev/null || true
"$zarnok" convert --gallery --include-lods --meshes --quiet --compress "$work/content" \
    -o "$work/served/packed" 2>/dev/null || true
grep -q EXT_meshopt_compression "$work/served/packed/meshes/camp.glb" ||
    { echo "convert --compress wrote no packed meshes"; exit 1; }
"$zarnok" render --view front --size 400x300 --quiet \
    "$work/content/meshes/camp.model" -o "$work/camp-front.png"
"$zarnok" serve "$work/served" --port 0 >"$work/serve.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    grep -q 'at http://' "$work/serve.log" && break
    sleep 0.1
done
url=$(sed -n 's/.* at \(http:[^ ]*\) .*/\1/p' "$work/serve.log")
[ -n "$url" ] || { echo "serve printed no address"; cat "$work/serve.log"; exit 1; }
node "$here/browser/check_viewer.js" "$url" "$work/camp-front.png" 400 300 "$artifacts/viewer.png" \
    "${url}packed/" |
    tee "$artifacts/viewer.json"
kill -TERM "$server"  # (a background job of a script ignores SIGINT)
wait "$server" || true
echo "viewer checked; screenshot in $artifacts/viewer.png"

"$sheet_of_cards" "$work/large" 20000
node "$here/browser/check_large_sheet.js" "$work/large/index.html" "$work/large/cards.json" |
    tee "$artifacts/contact-sheet-20000.json"
echo "sheet of 20,000 cards checked; its times in $artifacts/contact-sheet-20000.json"

#!/usr/bin/env bash
# zarnok.exe under Wine on the sample: `import --yes` writes the Linux program's scene JSON byte
# for byte, its absolute paths spelled alike (same_scene.py); `render` draws the sample through
# WGL as the Linux reference picture shows it (same_picture.py), and says in one line when no
# OpenGL 3.3 context can be had; `convert` converts the sample tree (with --gallery, its
# thumbnails drawn as the Linux program draws them) and ends workers past --timeout or
# --memory-limit.
#   tests/windows/program_test.sh WINDOWS_BUILD LINUX_ZARNOK   (inside a Wine session)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
linux=$2
program="$build/bin/zarnok.exe"
sample=examples/content/meshes/camp.model
work=$(mktemp -d "$build/program-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "program_test: $*" >&2
    exit 1
}

for lods in "" --include-lods; do
    "$linux" import --yes $lods "$sample" --scene-json "$work/linux.json" >/dev/null
    wine "$program" import --yes $lods "$sample" --scene-json "$work/windows.json" >/dev/null
    python3 tests/windows/same_scene.py "$work/linux.json" "$work/windows.json" ||
        fail "import --yes $lods: the scene differs from the Linux build's"
done

wine "$program" render "$sample" -o "$work/sample.png" --size 256x256 2>"$work/render.err" ||
    fail "render: $(cat "$work/render.err")"
python3 tests/windows/same_picture.py "$work/sample.png" tests/render/camp_reference.png ||
    fail "render: the sample's picture is not the Linux reference picture"
# A driver that offers no OpenGL 3.3 (Mesa told to stop at 3.0) costs one line and no picture.
status=0
MESA_GL_VERSION_OVERRIDE=3.0 wine "$program" render "$sample" -o "$work/old.png" \
    2>"$work/render.err" || status=$?
[ "$status" = 1 ] || fail "render without OpenGL 3.3: exit status $status, not 1"
grep -q "no OpenGL 3.3 context" "$work/render.err" ||
    fail "render without OpenGL 3.3: $(cat "$work/render.err")"
[ "$(wc -l <"$work/render.err")" = 1 ] ||
    fail "render without OpenGL 3.3: more than one line: $(cat "$work/render.err")"
[ ! -e "$work/old.png" ] || fail "render without OpenGL 3.3 wrote a picture"

wine "$program" convert --format gltf --gallery examples/content -o "$work/converted" \
    --report "$work/converted.json" 2>"$work/convert.err" || fail "convert: $(cat "$work/convert.err")"
expected=$(find examples/content -iname '*.model' | wc -l)
converted=$(find "$work/converted" -name '*.gltf' | wc -l)
[ "$converted" = "$expected" ] || fail "convert: $converted of $expected models converted"
for file in converted.json converted/index.html; do
    [ -s "$work/$file" ] || fail "convert: no $file"
done
# Every model has its thumbnail on the contact sheet, drawn as the Linux program draws it.
! grep "no pictures\|no picture" "$work/convert.err" "$work/converted/index.html" ||
    fail "convert --gallery: models without a picture"
[ "$(grep -o "<img " "$work/converted/index.html" | wc -l)" = "$expected" ] ||
    fail "convert --gallery: the contact sheet does not show $expected thumbnails"
"$linux" convert --format gltf --gallery examples/content -o "$work/linux-converted" \
    >/dev/null 2>"$work/linux-convert.err" ||
    fail "the Linux program's convert --gallery: $(cat "$work/linux-convert.err")"
thumbnails=0
while IFS= read -r name; do
    thumbnail=$work/converted/thumbnails/$name
    [ -f "$thumbnail" ] || fail "convert --gallery: no thumbnail $name"
    python3 tests/windows/same_picture.py --no-mirror "$thumbnail" \
        "$work/linux-converted/thumbnails/$name" >/dev/null ||
        fail "convert --gallery: $name is not the Linux program's thumbnail"
    thumbnails=$((thumbnails + 1))
done < <(cd "$work/linux-converted/thumbnails" && find . -name '*.png')
[ "$thumbnails" = "$expected" ] || fail "convert --gallery: $thumbnails of $expected thumbnails"
# Without OpenGL 3.3 the models are converted all the same, and the run says once why there are
# no pictures.
MESA_GL_VERSION_OVERRIDE=3.0 wine "$program" convert --format gltf --gallery examples/content \
    -o "$work/old-driver" 2>"$work/old-driver.err" ||
    fail "convert --gallery without OpenGL 3.3: $(cat "$work/old-driver.err")"
[ "$(find "$work/old-driver" -name '*.gltf' | wc -l)" = "$expected" ] ||
    fail "convert --gallery without OpenGL 3.3: not every model converted"
[ "$(grep -c "no pictures: no OpenGL 3.3 context" "$work/old-driver.err")" = 1 ] ||
    fail "convert --gallery without OpenGL 3.3: not told once why there are no pictures:" \
        "$(cat "$work/old-driver.err")"

# Workers that outlive --timeout or outgrow --memory-limit are ended and cost only their files.
for limit in "--timeout 0.05:--timeout" "--memory-limit 1:--memory-limit"; do
    status=0
    wine "$program" convert -j 1 ${limit%%:*} "$sample" -o "$work/limited" --force \
        --report "$work/limited.json" 2>"$work/limited.err" || status=$?
    [ "$status" = 1 ] || fail "convert ${limit%%:*}: exit status $status, not 1"
    grep -q -- "(${limit##*:})" "$work/limited.json" ||
        fail "convert ${limit%%:*}: the report does not blame ${limit##*:}"
done
echo "program_test: zarnok.exe imports, draws pictures, converts and limits its workers as expected"

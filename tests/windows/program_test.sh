#!/usr/bin/env bash
# zarnok.exe under Wine on the sample: `import --yes` writes the Linux program's scene JSON byte
# for byte, its absolute paths spelled alike (same_scene.py); `render` says in one line that this
# build has no pictures; `convert` converts the sample tree (with --gallery, going on without
# pictures) and ends workers past --timeout or --memory-limit.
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

status=0
wine "$program" render "$sample" -o "$work/sample.png" 2>"$work/render.err" || status=$?
[ "$status" = 1 ] || fail "render: exit status $status, not 1"
grep -q "pictures are not available in this build" "$work/render.err" ||
    fail "render: $(cat "$work/render.err")"
[ "$(wc -l <"$work/render.err")" = 1 ] || fail "render: more than one line: $(cat "$work/render.err")"
[ ! -e "$work/sample.png" ] || fail "render wrote a picture"

wine "$program" convert --format gltf --gallery examples/content -o "$work/converted" \
    2>"$work/convert.err" || fail "convert: $(cat "$work/convert.err")"
expected=$(find examples/content -iname '*.model' | wc -l)
converted=$(find "$work/converted" -name '*.gltf' | wc -l)
[ "$converted" = "$expected" ] || fail "convert: $converted of $expected models converted"
for file in zarnok-report.json index.html; do
    [ -s "$work/converted/$file" ] || fail "convert: no $file"
done
[ "$(grep -c "no pictures" "$work/convert.err")" = 1 ] ||
    fail "convert --gallery: not told once why there are no pictures: $(cat "$work/convert.err")"

# Workers that outlive --timeout or outgrow --memory-limit are ended and cost only their files.
for limit in "--timeout 0.05:--timeout" "--memory-limit 1:--memory-limit"; do
    status=0
    wine "$program" convert -j 1 ${limit%%:*} "$sample" -o "$work/limited" --force \
        2>"$work/limited.err" || status=$?
    [ "$status" = 1 ] || fail "convert ${limit%%:*}: exit status $status, not 1"
    grep -q -- "(${limit##*:})" "$work/limited/zarnok-report.json" ||
        fail "convert ${limit%%:*}: the report does not blame ${limit##*:}"
done
echo "program_test: zarnok.exe imports, refuses pictures, converts and limits its workers as expected"

#!/usr/bin/env bash
# zarnok.exe under Wine on names outside ASCII, as Windows users have them: a content tree in a
# folder named "Zelt ä 日本", a model named "Lager_ä日本.model" whose texture is named "crät"
# (the sample with its texture renamed): `import --yes` finds the texture and writes the Linux
# program's scene (paths spelled alike) and an output named outside ASCII. `convert` of that
# tree into a folder named outside ASCII writes the files the Linux program writes, under the
# same names; its progress lines name the files it converted in the system's one separator.
#   tests/windows/program_names_test.sh ZARNOK_EXE    (inside a Wine session; the Linux
#   program, whose scene the Windows one must write, in $ZARNOK_LINUX_PROGRAM)
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$1
linux=${ZARNOK_LINUX_PROGRAM:?the Linux program to compare with, in ZARNOK_LINUX_PROGRAM}
work=$(mktemp -d "$(dirname "$program")/names-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "program_names_test: $*" >&2
    exit 1
}

content="$work/Zelt ä 日本/content"
mkdir -p "$content/meshes"
cp -r examples/content/textures "$content/"
cp examples/content/meshes/*.mesh "$content/meshes/"
# The texture is found only by its new name.
mv "$content/textures/Props/crate.1024.dds" "$content/textures/Props/crät.1024.dds"
rm "$content/textures/Props/crate.512.dds"
model="$content/meshes/Lager_ä日本.model"
# The model's renaming table names the texture; "crät" in UTF-8 takes the bytes of "crate".
python3 - examples/content/meshes/camp.model "$model" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
old, new = b'props\\crate,', 'props\\crät,'.encode()
assert len(old) == len(new) and data.count(old) == 1, 'the sample no longer names props\\crate'
open(sys.argv[2], 'wb').write(data.replace(old, new))
EOF

"$linux" import --yes "$model" --scene-json "$work/linux.json" >/dev/null
wine "$program" import --yes "$model" --scene-json "$work/windows.json" >/dev/null ||
    fail "import --yes: failed on $model"
python3 tests/windows/same_scene.py "$work/linux.json" "$work/windows.json" ||
    fail "import --yes: the scene differs from the Linux build's"
python3 - "$work/windows.json" <<'EOF' || fail "import --yes: the texture was not read"
import json, sys
textures = json.load(open(sys.argv[1], encoding='utf-8'))['textures']
assert any(t['file'].endswith('crät.1024.dds') and t['decoded'] for t in textures), textures
EOF

# An output named outside ASCII, in a folder named so.
glb="$work/Zelt ä 日本/Lager_ä日本.glb"
wine "$program" import --yes "$model" -o "$glb" >/dev/null 2>"$work/import.err" ||
    fail "import -o: $(cat "$work/import.err")"
[ -s "$glb" ] || fail "import -o: $glb was not written: $(cat "$work/import.err")"

# A tree and an OUTDIR named outside ASCII: the same files as the Linux program writes, and
# the report names them alike (the part of each output's path below OUTDIR is compared).
"$linux" convert --format gltf "$content" -o "$work/linux ä 日本" \
    --report "$work/linux ä 日本.json" 2>/dev/null
wine "$program" convert --format gltf "$content" -o "$work/Ausgabe ä 日本" \
    --report "$work/Ausgabe ä 日本.json" 2>"$work/convert.err" ||
    fail "convert: $(cat "$work/convert.err")"
python3 - "$work/linux ä 日本" "$work/Ausgabe ä 日本" <<'PY' || fail "convert: the outputs differ"
import json, os, sys
def tree(top):
    found = sorted(os.path.relpath(os.path.join(d, f), top).replace(os.sep, '/')
                   for d, _, files in os.walk(top) for f in files)
    report = json.load(open(top + '.json', encoding='utf-8'))
    below = '/' + os.path.basename(top) + '/'
    named = sorted(out.replace('\\', '/').split(below, 1)[1]
                   for f in report['files'] for out in f['outputs'])
    return found, named
# Texture folders are spelled as the model names them on Windows, as found on disk on Linux.
def folded(names):
    return [sorted(name.casefold() for name in group) for group in names]
linux, windows = tree(sys.argv[1]), tree(sys.argv[2])
assert 'meshes/Lager_ä日本.gltf' in linux[0], linux[0]
assert any('crät' in name and name.endswith('.png') for name in linux[0]), linux[0]
assert folded(linux) == folded(windows), (linux, windows)
PY

# Progress lines name each file in the system's one separator, however the INPUT was written.
wine "$program" convert examples/content -o "$work/converted" 2>"$work/convert.err" ||
    fail "convert: $(cat "$work/convert.err")"
# (Windows ends the lines with CR LF.)
shown=$(tr -d '\r' <"$work/convert.err" |
    sed -n 's/^\[[0-9]*\/[0-9]*\] \(.*\.model\): converted$/\1/p')
[ "$(echo "$shown" | grep -c .)" = "$(find examples/content -iname '*.model' | wc -l)" ] ||
    fail "convert: not one progress line per model: $(cat "$work/convert.err")"
if echo "$shown" | grep -q /; then
    fail "convert: a progress line mixes separators: $(cat "$work/convert.err")"
fi
echo "program_names_test: zarnok.exe imports and converts names outside ASCII; its progress lines use one separator"

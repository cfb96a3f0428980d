#!/usr/bin/env bash
# The Windows Blender add-on archive as a user unpacks it: the zarnok.exe in the add-on's folder,
# run from there under Wine as the add-on runs it, loads the plug-in beside it, imports the
# sample into a glTF binary and writes the Linux program's scene (same_scene.py).
#   tests/windows/addon_archive_test.sh ARCHIVE LINUX_ZARNOK   (inside a Wine session)
set -euo pipefail
cd "$(dirname "$0")/../.."
archive=$1
linux=$2
sample=examples/content/meshes/camp.model
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "addon_archive_test: $*" >&2
    exit 1
}

python3 -m zipfile -e "$archive" "$work/addons"
program=$work/addons/zarnok_import/zarnok.exe
# The plug-in it lists is the one in the add-on's folder (Wine shows the Linux root as Z:).
wine "$program" plugins >"$work/plugins.txt" 2>&1 || fail "plugins: $(cat "$work/plugins.txt")"
folder=$(printf '%s' "Z:$work/addons/zarnok_import/plugins" | tr / '\\')
grep -qiF "$folder" "$work/plugins.txt" ||
    fail "plugins: not the add-on's own plug-in: $(cat "$work/plugins.txt")"

# The add-on's own command line (program_runner.run_import), with the scene beside it.
wine "$program" import --yes "$sample" -o "$work/camp.glb" --alpha auto \
    --scene-json "$work/windows.json" >"$work/import.out" 2>"$work/import.err" ||
    fail "import: $(cat "$work/import.err")"
[ -s "$work/camp.glb" ] || fail "import: no glTF binary"
[ "$(head -c 4 "$work/camp.glb")" = glTF ] || fail "import: camp.glb is not a glTF binary"
"$linux" import --yes "$sample" --alpha auto --scene-json "$work/linux.json" >/dev/null
python3 tests/windows/same_scene.py "$work/linux.json" "$work/windows.json" ||
    fail "import: the scene differs from the Linux build's"
echo "addon_archive_test: the add-on's zarnok.exe imports the sample from the add-on's folder"

#!/usr/bin/env bash
# zarnok.exe for 32-bit Windows under 32-bit Wine. The plug-in that ships alone (the release's
# ZarnokMeshImport-win32.zip) is put in a copy of the program: `plugins` lists it with its entry
# points found by ordinal, as the Linux program lists its own, and its real options dialog is
# driven once (win32_program_dialog_tests: tick "Include lods", press "Lets GO !", read the
# message box; its scene equals the answered one's). With the plug-in built beside the program
# (the same sources, linked to the program's host and platform libraries), `import --yes` and
# `--yes --include-lods` of the sample and of stored test trees write the Linux program's scene
# JSON (same_scene.py), and a damaged file is refused in one line with the Linux program's
# message. A 32-bit process takes seconds to start under emulation, so the cases share as few
# runs as they can.
#   tests/windows/program32_test.sh WIN32_PROGRAM_BUILD PLUGIN_ZIP LINUX_ZARNOK
#   (inside a Wine session that runs 32-bit programs: scripts/wine32-test.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
zip=$2
linux=$3
bin="$build/bin"
# As the dialog test names it, so that the scenes name its textures alike.
sample=$PWD/examples/content/meshes/camp.model
work=$(mktemp -d "$build/program32-test.XXXXXX")
dialog=
trap '[ -z "$dialog" ] || kill "$dialog" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "program32_test: $*" >&2
    exit 1
}
run32() {
    timeout 300 wine "$@"
}
same_scene() {
    python3 tests/windows/same_scene.py "$1" "$2" || fail "$3: the scene differs from the Linux build's"
}

# Every program here is a 32-bit one (PE machine i386), so nothing below runs 64-bit code.
for file in "$bin/zarnok.exe" "$bin/zarnok_host.dll" "$bin/zarnok_platform.dll" \
    "$bin/win32_program_dialog_tests.exe"; do
    python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(4096)
pe = struct.unpack_from("<I", data, 0x3C)[0]
sys.exit(0 if data[pe:pe + 4] == b"PE\0\0" and struct.unpack_from("<H", data, pe + 4)[0] == 0x14C else 1)' \
        "$file" || fail "$file is not a 32-bit Windows image"
done

# The program with the shipped plug-in in its plugins\.
shipped="$work/shipped"
mkdir -p "$shipped/plugins"
cp "$bin/zarnok.exe" "$bin/zarnok_host.dll" "$bin/zarnok_platform.dll" "$shipped/"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" \
    "$shipped/plugins"
[ -f "$shipped/plugins/ZarnokMeshImport.dli" ] || fail "$zip holds no ZarnokMeshImport.dli"

# The real dialog, shown by the shipped plug-in; the test's answered runs, with and without the
# lods, leave their scenes beside it for the comparison with Linux. It runs beside the other
# cases, on the other processor: a 32-bit process spends seconds in the emulator.
rm -f "$bin"/answered-lods.json "$bin"/answered-no-lods.json "$bin"/shown-lods.json
shown=$(winepath -w "$shipped/zarnok.exe")
ZARNOK_SHOWN_PROGRAM=$shown run32 "$bin/win32_program_dialog_tests.exe" >"$work/dialog.out" 2>&1 &
dialog=$!

# Its listing: the count, then the library's path and what its entry points return, which must
# read as the Linux program's for its own library.
run32 "$shipped/zarnok.exe" plugins >"$work/plugins.out" || fail "plugins: $(cat "$work/plugins.out")"
tr -d '\r' <"$work/plugins.out" >"$work/plugins.windows"
"$linux" plugins >"$work/plugins.linux"
[ "$(sed -n 1p "$work/plugins.windows" | sed 's/.*: //')" = 1 ] ||
    fail "plugins: not one plug-in listed: $(cat "$work/plugins.windows")"
sed -n 2p "$work/plugins.windows" | grep -q 'plugins\\ZarnokMeshImport.dli$' ||
    fail "plugins: not the shipped library: $(sed -n 2p "$work/plugins.windows")"
tail -n +3 "$work/plugins.windows" >"$work/entries.windows"
tail -n +3 "$work/plugins.linux" >"$work/entries.linux"
[ -s "$work/entries.linux" ] && cmp -s "$work/entries.linux" "$work/entries.windows" ||
    fail "plugins: the library's entries differ from the Linux build's:
$(diff "$work/entries.linux" "$work/entries.windows")"

status=0
wait "$dialog" || status=$?
dialog=
[ "$status" = 0 ] || fail "the options dialog: $(cat "$work/dialog.out")"
"$linux" import --yes --include-lods "$sample" --scene-json "$work/sample-lods.json" >/dev/null 2>&1
"$linux" import --yes "$sample" --scene-json "$work/sample.json" >/dev/null 2>&1
same_scene "$work/sample-lods.json" "$bin/answered-lods.json" "import --yes --include-lods"
same_scene "$work/sample.json" "$bin/answered-no-lods.json" "import --yes"

# Stored test trees, each imported with and without the lods, and a damaged model (its names
# chunk claims 4 GiB), by the program with the plug-in built beside it. The plug-in that ships
# alone carries its own copy of the platform layer, which the program's scripted answers (--yes)
# do not reach: it shows its real dialog and waits for a user, as the dialog test above shows.
import_tree() {
    local name=$1 lods=$2 model
    model=$(python3 tests/windows/content_tree.py "tests/regress/$name.hex" "$work/$name$lods")
    "$linux" import --yes $lods "$model" --scene-json "$work/$name$lods.linux.json" >/dev/null 2>&1 ||
        fail "the Linux program refused $name"
    run32 "$bin/zarnok.exe" import --yes $lods "$model" \
        --scene-json "$work/$name$lods.windows.json" >/dev/null 2>"$work/$name$lods.err" ||
        fail "import --yes $lods of $name: $(cat "$work/$name$lods.err")"
    same_scene "$work/$name$lods.linux.json" "$work/$name$lods.windows.json" \
        "import --yes $lods of $name"
}
import_damaged() {
    local model status=0
    model=$(python3 tests/windows/content_tree.py tests/regress/names-size-ffffffff.hex \
        "$work/damaged")
    run32 "$bin/zarnok.exe" import --yes "$model" --scene-json "$work/damaged.json" \
        >/dev/null 2>"$work/damaged.windows" || status=$?
    [ "$status" = 1 ] || fail "the damaged model: exit status $status, not 1"
    [ ! -e "$work/damaged.json" ] || fail "the damaged model: a scene was written"
    # The path as it was given, or as the system spells it.
    tr -d '\r' <"$work/damaged.windows" |
        sed -e "s|$model|MODEL|g" -e 's/[A-Za-z]:\\[^ ]*m\.model/MODEL/g' >"$work/damaged.said"
    "$linux" import --yes "$model" >/dev/null 2>"$work/damaged.linux" || true
    sed "s|$model|MODEL|g" "$work/damaged.linux" >"$work/damaged.expected"
    [ "$(wc -l <"$work/damaged.said")" = 1 ] ||
        fail "the damaged model: not one line: $(cat "$work/damaged.said")"
    cmp -s "$work/damaged.expected" "$work/damaged.said" ||
        fail "the damaged model: $(cat "$work/damaged.said"), not $(cat "$work/damaged.expected")"
}
for name in self-reference two-file-cycle fan-out indices-past-vertices; do
    for lods in "" --include-lods; do
        import_tree "$name" "$lods"
    done
done
import_damaged

echo "program32_test: 32-bit zarnok.exe lists and drives the shipped plug-in, imports as on Linux" \
    "and refuses a damaged model"

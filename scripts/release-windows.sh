#!/usr/bin/env bash
# Assembles the Windows release archives from built trees and lists what they hold:
#   scripts/release-windows.sh WIN64_BUILD WIN32_BUILD OUTDIR
# zarnok-windows-x64.zip: zarnok.exe, the libraries it and its plug-in share, the 64-bit plug-in
# in plugins\, the program's data in share\zarnok\ (the 3D viewer's files, the report's schema)
# and README.md. zarnok-VERSION-setup-x64.exe: the same files in a per-user installer (NSIS's
# makensis, app/install/win32/installer.nsi) with zarnok-path.exe, which puts the program on
# the user's PATH. manifests/: Scoop's and winget's manifests of the zip
# (scripts/windows-manifests.py), which they download from $ZARNOK_DOWNLOAD_URL/VERSION/. ZarnokMeshImport-win32.zip: the 32-bit plug-in for the desktop
# host, alone. zarnok_import-windows-x64.zip: the Blender add-on (the Windows build's
# zarnok_import.zip) with zarnok.exe, its libraries and plugins\ in the add-on's folder, where the
# add-on looks first, and its manifest limited to 64-bit Windows: one archive for a legacy
# add-on and for a Blender 4.2+ extension. Everything is stripped of its debugging information.
# Fails when an archive does not hold exactly what it should.
set -euo pipefail
cd "$(dirname "$0")/.."
win64=$1
win32=$2
out=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out" "$stage/x64/plugins" "$stage/win32"
out=$(realpath "$out")  # the archives are made from inside the stage

for file in zarnok.exe zarnok_host.dll zarnok_platform.dll plugins/ZarnokMeshImport.dli; do
    x86_64-w64-mingw32-strip -o "$stage/x64/$file" "$win64/bin/$file"
done
cp README.md "$stage/x64/"
cp -r "$win64/share" "$stage/x64/"
data=$(cd "$stage/x64" && find share -type f | sort | tr '\n' ' ' | sed 's/ $//')
i686-w64-mingw32-strip -o "$stage/win32/ZarnokMeshImport.dli" \
    "$win32/bin/plugins/ZarnokMeshImport.dli"

# Each archive anew, its entries in a fixed order; python's zipfile is there wherever the tests
# run.
archive() {
    local zip=$1 dir=$2
    shift 2
    rm -f "$zip"
    (cd "$dir" && python3 -m zipfile -c "$zip" "$@")
}
archive "$out/zarnok-windows-x64.zip" "$stage/x64" zarnok.exe zarnok_host.dll \
    zarnok_platform.dll plugins share README.md
archive "$out/ZarnokMeshImport-win32.zip" "$stage/win32" ZarnokMeshImport.dli

# The add-on's files as the build packs them, the program's beside them; the manifest names the
# one platform the program runs on (a top-level key, before the manifest's first table).
addon=$stage/addon/zarnok_import
mkdir -p "$stage/addon"
python3 -m zipfile -e "$win64/blender/zarnok_import.zip" "$stage/addon"
cp -r "$stage/x64/zarnok.exe" "$stage/x64/zarnok_host.dll" "$stage/x64/zarnok_platform.dll" \
    "$stage/x64/plugins" "$addon/"
sed -i '0,/^\[/s//platforms = ["windows-x64"]\n\n[/' "$addon/blender_manifest.toml"
archive "$out/zarnok_import-windows-x64.zip" "$stage/addon" zarnok_import

check() {
    local zip=$1 expected=$2 listed
    listed=$(python3 -c 'import sys, zipfile
print(" ".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' \
        "$zip")
    echo "$(basename "$zip"): $listed"
    if [ "$listed" != "$expected" ]; then
        echo "release-windows: $zip holds \"$listed\", not \"$expected\"" >&2
        exit 1
    fi
}
check "$out/zarnok-windows-x64.zip" \
    "README.md plugins/ZarnokMeshImport.dli $data zarnok.exe zarnok_host.dll zarnok_platform.dll"
check "$out/ZarnokMeshImport-win32.zip" "ZarnokMeshImport.dli"
check "$out/zarnok_import-windows-x64.zip" "$(printf 'zarnok_import/%s ' __init__.py \
    addon_preferences.py blender_manifest.toml gltf_compat.py import_operator.py \
    plugins/ZarnokMeshImport.dli program_runner.py zarnok.exe zarnok_host.dll \
    zarnok_platform.dll | sed 's/ $//')"
python3 tests/windows/check_addon_archive.py "$out/zarnok_import-windows-x64.zip" blender
# The stripped 32-bit plug-in is still the library the desktop host loads.
python3 tests/windows/check_plugin_dll.py "$stage/win32/ZarnokMeshImport.dli" >/dev/null

# The installer: the zip's files and the PATH helper. The uninstaller removes what the installer
# listed, file by file, then each folder if it is empty.
version=$(sed -n 's/^project(zarnok VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cp -r "$stage/x64" "$stage/setup"
x86_64-w64-mingw32-strip -o "$stage/setup/zarnok-path.exe" "$win64/bin/zarnok-path.exe"
{
    echo '!macro InstallFiles'
    while IFS= read -r dir; do
        printf '  SetOutPath "$INSTDIR%s"\n' "${dir#.}"
        find "$stage/setup/$dir" -maxdepth 1 -type f | sort | sed 's/.*/  File "&"/'
    done < <(cd "$stage/setup" && find . -type d | sort)
    echo '!macroend'
    echo '!macro RemoveFiles'
    (cd "$stage/setup" && find . -type f | sort) | sed 's/^\.\(.*\)/  Delete "$INSTDIR\1"/'
    (cd "$stage/setup" && find . -mindepth 1 -type d | sort -r) |
        sed 's/^\.\(.*\)/  RMDir "$INSTDIR\1"/'
    echo '!macroend'
} | sed '/INSTDIR/s|/|\\|g' >"$stage/files.nsh"  # the folders in Windows' separators
setup="$out/zarnok-$version-setup-x64.exe"
makensis -V2 -DVERSION="$version" -DFILES="$stage/files.nsh" -DOUTFILE="$setup" \
    app/install/win32/installer.nsi >/dev/null
echo "$(basename "$setup"): $(cd "$stage/setup" && find . -type f | wc -l) files"

# The package managers install the zip, as the release's download folder has it.
url=${ZARNOK_DOWNLOAD_URL:-https://example.org/zarnok/releases}/$version/zarnok-windows-x64.zip
python3 scripts/windows-manifests.py "$out/zarnok-windows-x64.zip" "$version" "$url" \
    "$out/manifests"
python3 tests/windows/check_manifests.py "$out/manifests" "$out/zarnok-windows-x64.zip" "$version"

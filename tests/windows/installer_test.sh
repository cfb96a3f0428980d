#!/usr/bin/env bash
# The Windows installer, silent (/S), in a Wine prefix of its own made for the test: it installs
# under %LOCALAPPDATA%\Programs\zarnok, puts that folder at the end of a user PATH longer than
# the installer's 1024-character strings (and leaves the rest of it as it was), registers its
# uninstaller with the user's Apps & features; a new command prompt then finds `zarnok` through
# PATH, which tells its version and converts the sample. The silent uninstaller leaves nothing:
# no file, no folder, the PATH as it was before (or no PATH value), no uninstall key.
#   tests/windows/installer_test.sh SETUP.exe   (under Xvfb; makes and removes its own prefix)
set -euo pipefail
cd "$(dirname "$0")/../.."
setup=$(realpath "$1")
work=$(mktemp -d "$(dirname "$setup")/installer-test.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "installer_test: $*" >&2
    exit 1
}
# A value of the user's registry, or nothing when it is not there.
value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zarnok'

mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1
folder=$(wine cmd /c 'echo %LOCALAPPDATA%\Programs\zarnok' | tr -d '\r')
unix=$(winepath -u "$folder" | tr -d '\r')
path_type() {
    wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Path *\(REG_[A-Z_]*\) .*/\1/p'
}

install_zarnok() {
    wine "$setup" /S || fail "the installer failed"
    for file in zarnok.exe zarnok_host.dll zarnok_platform.dll plugins/ZarnokMeshImport.dli \
        share/zarnok/viewer/viewer.js zarnok-path.exe uninstall.exe README.md; do
        [ -f "$unix/$file" ] || fail "not installed: $file"
    done
    [ "$(value "$uninstall_key" UninstallString)" = "\"$folder\\uninstall.exe\"" ] ||
        fail "no uninstaller registered"
}

# The uninstaller copies itself away and removes the folder from there: waited for, 60 s at most.
uninstall_zarnok() {
    wine "$unix/uninstall.exe" /S || fail "the uninstaller failed"
    for _ in $(seq 120); do
        [ -e "$unix" ] || break
        sleep 0.5
    done
    [ ! -e "$unix" ] || fail "left behind: $(cd "$unix" && find . | tr '\n' ' ')"
    [ -z "$(value "$uninstall_key" UninstallString)" ] || fail "the uninstall key is left"
}

# A user PATH of 3,000 characters, with variables the system expands, as a developer's may be:
# the folder goes at its end and comes off again, the rest of it kept, its type too.
long=$(for i in $(seq 80); do printf '%%USERPROFILE%%\\tools\\Some Tool Number %s;' "$i"; done)
long=${long%;}
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long" /f >/dev/null
[ "$(value 'HKCU\Environment' Path)" = "$long" ] || fail "the long PATH was not set up"
install_zarnok
[ "$(value 'HKCU\Environment' Path)" = "$long;$folder" ] ||
    fail "the long PATH after installing is not the old one and $folder"
[ "$(path_type)" = REG_EXPAND_SZ ] || fail "the PATH is no longer expandable: $(path_type)"
uninstall_zarnok
[ "$(value 'HKCU\Environment' Path)" = "$long" ] || fail "the PATH after uninstalling is not the old one"

# Without a user PATH (Wine's processes see at most 1,024 characters of it, so the long one
# cannot show that a new prompt finds the program): a new command prompt, started away from
# the installed folder, finds zarnok through PATH, which tells its version and converts the
# sample; uninstalled, the PATH value is gone as it was.
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null
install_zarnok
[ "$(value 'HKCU\Environment' Path)" = "$folder" ] || fail "the PATH after installing is not $folder"
version=$(cd "$work" && wine cmd /c zarnok --version | tr -d '\r' | head -n 1) ||
    fail "zarnok --version through PATH failed"
case $version in
"zarnok "[0-9]*) ;;
*) fail "zarnok --version through PATH: $version" ;;
esac
sample=$(winepath -w "$PWD/examples/content" | tr -d '\r')
out=$(winepath -w "$work/converted" | tr -d '\r')
(cd "$work" && wine cmd /c zarnok convert --quiet --format gltf "$sample" -o "$out") \
    >/dev/null 2>"$work/convert.err" || fail "convert through PATH: $(cat "$work/convert.err")"
[ "$(find "$work/converted" -name '*.gltf' | wc -l)" = \
    "$(find examples/content -iname '*.model' | wc -l)" ] || fail "convert: not every model"
uninstall_zarnok
[ -z "$(path_type)" ] || fail "a PATH value is left: $(value 'HKCU\Environment' Path)"
echo "installer_test: installed, found on PATH, converted, uninstalled without a trace"

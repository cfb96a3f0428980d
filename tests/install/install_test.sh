#!/usr/bin/env bash
# zarnok as users get it. From a built tree (scripts/test.sh's build/):
#   1. `cmake --install` into a temporary prefix: the GNU layout, run paths relative to $ORIGIN;
#      the installed program run there (--version, plugins, import to .glb, convert --gallery of
#      the sample tree, render), its bash completion and manual page used; the prefix moved as a
#      whole and the program run again;
#   2. the packages scripts/release.sh makes (CPack), with their SHA256SUMS: the .deb's files and dependencies, the .tar.gz holding the same
#      files, lintian finding no error;
#   3. the .deb installed on this machine with apt-get (which resolves its dependencies),
#      /usr/bin/zarnok converting the sample tree, then purged, leaving no file behind.
# Step 3 needs root (or sudo) and no zarnok package installed already; --no-system skips it.
#   tests/install/install_test.sh BUILD [--no-system]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
system=1
[ "${2:-}" = "--no-system" ] && system=0
source=$PWD
sample=$source/examples/content
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "install test: $*" >&2
    exit 1
}
step() { echo "-- $*"; }
expect_in() {  # TEXT WHAT: fails unless WHAT is a line, or part of one, of TEXT
    grep -qF -- "$2" <<<"$1" || fail "expected \"$2\" in:"$'\n'"$1"
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "$build is not a configured build tree"

# What a prefix holds, in the GNU layout; the .deb and the archive hold the same.
installed_files=(
    bin/zarnok
    lib/zarnok/libzarnok_host.so
    lib/zarnok/libzarnok_platform.so
    lib/zarnok/plugins/ZarnokMeshImport.dli
    share/zarnok/convert_report.schema.json
    share/zarnok/blender/zarnok_import.zip
    share/doc/zarnok/README.md
    share/doc/zarnok/copyright
    share/doc/zarnok/changelog.gz
    share/man/man1/zarnok.1.gz
    share/bash-completion/completions/zarnok
)

# The installed program at PREFIX, run with no help from the environment or the build tree.
run_installed() {
    local prefix=$1 out=$2 text
    local -a env_clean=(env -i "PATH=/usr/bin:/bin" "HOME=$work")
    mkdir -p "$out"

    text=$("${env_clean[@]}" "$prefix/bin/zarnok" --version)
    expect_in "$(head -n1 <<<"$text")" "zarnok $version"
    expect_in "$text" "plug-in: $prefix/lib/zarnok/plugins/ZarnokMeshImport.dli, LibVersion 0x23281500"
    grep -q '^pictures: ' <<<"$text" || fail "--version names no renderer:"$'\n'"$text"
    [ "$("${env_clean[@]}" "$prefix/bin/zarnok" -V)" = "$text" ] || fail "-V differs from --version"

    text=$("${env_clean[@]}" "$prefix/bin/zarnok" plugins)
    expect_in "$text" "plug-ins in $prefix/lib/zarnok/plugins: 1"

    "${env_clean[@]}" "$prefix/bin/zarnok" import --yes --quiet "$sample/meshes/camp.model" \
        -o "$out/camp.glb" >/dev/null
    [ "$(head -c 4 "$out/camp.glb")" = "glTF" ] || fail "$out/camp.glb is not a binary glTF"

    "${env_clean[@]}" "$prefix/bin/zarnok" convert --quiet --gallery "$sample" \
        -o "$out/converted" >/dev/null
    # The report is kept in the user's state folder; OUTDIR holds only the site.
    ls "$work"/.local/state/zarnok/reports/*.json >/dev/null 2>&1 ||
        fail "convert kept no report in ~/.local/state/zarnok/reports"
    [ ! -e "$out/converted/zarnok-report.json" ] || fail "convert wrote its report into OUTDIR"
    [ -s "$out/converted/index.html" ] || fail "convert --gallery wrote no contact sheet"
    ls "$out/converted"/meshes/*.glb >/dev/null 2>&1 || fail "convert wrote no .glb"

    "${env_clean[@]}" "$prefix/bin/zarnok" render "$sample/meshes/camp.model" \
        -o "$out/camp.png" >/dev/null
    [ "$(head -c 8 "$out/camp.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
        fail "$out/camp.png is not a PNG"

    # The completion asks this program (on PATH) for its commands and options; paths elsewhere.
    text=$(cd "$out" && PATH="$prefix/bin:/usr/bin:/bin" bash -c '
        source "$1/share/bash-completion/completions/zarnok"
        complete_words() {
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
            _zarnok
            echo "$* -> ${COMPREPLY[*]}"
        }
        complete_words zarnok im
        complete_words zarnok convert --gal
        complete_words zarnok render camp.model -o camp.g
        complete_words zarnok help re' _ "$prefix")
    expect_in "$text" "zarnok im -> import"
    expect_in "$text" "zarnok convert --gal -> --gallery"
    expect_in "$text" "zarnok render camp.model -o camp.g -> camp.glb"
    expect_in "$text" "zarnok help re -> render"
}

step "cmake --install into a temporary prefix"
prefix=$work/prefix/first
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in "${installed_files[@]}"; do
    [ -f "$prefix/$file" ] || fail "the install lacks $file"
done
# Run paths only relative to the files themselves: nothing of the build tree.
for elf in "$prefix/bin/zarnok" "$prefix"/lib/zarnok/*.so "$prefix"/lib/zarnok/plugins/*.dli; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    case ":$runpath:" in
        *:/*) fail "$elf has an absolute run path: $runpath" ;;
    esac
done
# The manual page has every command's help in it.
man_page=$(zcat "$prefix/share/man/man1/zarnok.1.gz")
for command in import convert inspect plugins render; do
    expect_in "$man_page" ".SS \"zarnok $command\""
done
man_warnings=$(zcat "$prefix/share/man/man1/zarnok.1.gz" |
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z - 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || fail "the manual page has mistakes:"$'\n'"$man_warnings"

step "the installed program"
run_installed "$prefix" "$work/out-first"
step "the installed program, its prefix moved"
moved=$work/elsewhere/moved
mkdir -p "$(dirname "$moved")"
mv "$prefix" "$moved"
run_installed "$moved" "$work/out-moved"

step "the packages"
# As the release script makes them, with their checksums.
scripts/release.sh "$work/packages" --linux "$build" >/dev/null
(cd "$work/packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check"
[ "$(wc -l <"$work/packages/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS lists not two archives"
deb=$(ls "$work"/packages/zarnok_"$version"_*.deb)
tgz=$(ls "$work"/packages/zarnok-"$version"-linux-*.tar.gz)
deb_files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | sort)
tgz_files=$(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
[ "$deb_files" = "$tgz_files" ] ||
    fail "the .deb holds"$'\n'"$deb_files"$'\n'"the archive"$'\n'"$tgz_files"
# Those files, and beyond them only the program's data (the viewer's files, ...).
for file in "${installed_files[@]}"; do
    grep -qxF "$file" <<<"$deb_files" || fail "the .deb lacks $file"
done
extra=$(printf '%s\n' "${installed_files[@]}" | sort | comm -13 - <(echo "$deb_files") |
    grep -v '^share/zarnok/' || true)
[ -z "$extra" ] || fail "the .deb holds files outside the layout:"$'\n'"$extra"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libpng16-16 libnewt0.52 libepoxy0 libmicrohttpd12; do
    expect_in "$depends" "$library"
done
echo "$(basename "$deb"): Depends: $depends"
lintian_out=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian:"$'\n'"$lintian_out"
echo "lintian: ${lintian_out:-nothing to say}"

if [ "$system" -eq 0 ]; then
    exit 0
fi
step "the .deb installed with apt-get, used, purged"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if dpkg-query -W -f='${Status}' zarnok 2>/dev/null | grep -q installed; then
    fail "a zarnok package is installed already; this test would remove it"
fi
apt_get() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}
cleanup() {
    dpkg-query -W zarnok >/dev/null 2>&1 && apt_get purge zarnok >/dev/null 2>&1
    rm -rf "$work"
}
apt_get install "$deb" >/dev/null
listed=$(dpkg-query -L zarnok)
expect_in "$listed" /usr/lib/zarnok/plugins/ZarnokMeshImport.dli
[ "$(command -v zarnok)" = /usr/bin/zarnok ] || fail "zarnok is not /usr/bin/zarnok on PATH"
text=$(/usr/bin/zarnok --version)
expect_in "$text" "plug-in: /usr/lib/zarnok/plugins/ZarnokMeshImport.dli"
/usr/bin/zarnok convert --quiet "$sample" -o "$work/out-system" >/dev/null
ls "$work/out-system"/meshes/*.glb >/dev/null 2>&1 || fail "/usr/bin/zarnok converted nothing"
apt_get purge zarnok >/dev/null
left=""
while read -r path; do
    case $path in
        /. | /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/doc | /usr/share/man | \
            /usr/share/man/man1 | /usr/share/bash-completion | \
            /usr/share/bash-completion/completions) ;;
        *) [ ! -e "$path" ] || left+="$path"$'\n' ;;
    esac
done <<<"$listed"
[ -z "$left" ] || fail "apt-get purge left behind:"$'\n'"$left"
! dpkg-query -W zarnok >/dev/null 2>&1 || fail "the package is still known to dpkg after purge"
echo "installed, converted the sample tree, purged: nothing left"

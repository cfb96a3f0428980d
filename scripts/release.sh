#!/usr/bin/env bash
# Makes the release archives from built trees, and a SHA256SUMS of every archive in OUTDIR:
#   scripts/release.sh OUTDIR [--linux BUILD] [--windows WIN64_BUILD WIN32_BUILD]
# --linux: the Debian package (zarnok_VERSION_ARCH.deb, its dependencies read from the binaries)
#   and an archive of the same installed prefix (zarnok-VERSION-linux-ARCH.tar.gz), made by CPack
#   from BUILD; the binaries are stripped.
# --windows: the Windows archives (scripts/release-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
    echo "usage: scripts/release.sh OUTDIR [--linux BUILD] [--windows WIN64_BUILD WIN32_BUILD]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
out=$1
shift
mkdir -p "$out"
out=$(realpath "$out")
made=0
while [ $# -gt 0 ]; do
    case $1 in
        --linux)
            [ $# -ge 2 ] || usage
            stage=$(mktemp -d)
            if ! cpack --config "$2/CPackConfig.cmake" -B "$stage" >"$stage/cpack.log" 2>&1; then
                cat "$stage/cpack.log" >&2
                rm -rf "$stage"
                exit 1
            fi
            mv "$stage"/*.deb "$stage"/*.tar.gz "$out/"
            rm -rf "$stage"
            shift 2
            ;;
        --windows)
            [ $# -ge 3 ] || usage
            scripts/release-windows.sh "$2" "$3" "$out"
            shift 3
            ;;
        *) usage ;;
    esac
    made=1
done
[ "$made" -eq 1 ] || usage

# Every archive in the folder, checked by `sha256sum -c SHA256SUMS` there.
(
    cd "$out"
    shopt -s nullglob
    archives=(*.deb *.tar.gz *.zip)
    sha256sum -- "${archives[@]}" >SHA256SUMS.tmp
    mv SHA256SUMS.tmp SHA256SUMS
    cat SHA256SUMS
)

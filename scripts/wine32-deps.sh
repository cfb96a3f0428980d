#!/usr/bin/env bash
# Makes this machine run 32-bit Windows programs under Wine (scripts/wine32-deps.sh), once: the
# kernel runs no 32-bit code, so Wine's 32-bit loader runs through qemu's user-mode emulator,
# version 10 from bookworm-backports (7.2 treats MAP_FIXED_NOREPLACE as a hint and wineboot
# fails), registered for i386 ELF binaries with binfmt_misc, beside wine32 for i386. A later run
# finds everything in place and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
qemu=/usr/bin/qemu-i386-static
binfmt=/proc/sys/fs/binfmt_misc

installed() {
    dpkg-query -W -f='${Status} ${Version}\n' "$1" 2>/dev/null | grep "install ok installed"
}

if ! installed wine32:i386 >/dev/null || ! installed qemu-user-static | grep -q ' 1:1[0-9]'; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    # The backports suite from the mirror this machine already uses for its release.
    list=/etc/apt/sources.list.d/zarnok-backports.sources
    if [ ! -f "$list" ]; then
        release=$(. /etc/os-release && echo "$VERSION_CODENAME")
        mirror=$(awk -v r="$release" '
            /^URIs:/ { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == r) found = uri }
            END { print found }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
        if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
            mirror=$(awk -v r="$release" '$1 == "deb" && $3 == r { print $2; exit }' \
                /etc/apt/sources.list)
        fi
        [ -n "$mirror" ] || { echo "wine32-deps: no Debian mirror for $release" >&2; exit 1; }
        printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\n%s\n' \
            "$mirror" "$release" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
            >"$list"
    fi
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends -t "$release-backports" qemu-user-static >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        wine32:i386 >/dev/null
fi

# The F flag opens the emulator once, when registered, so that it is found inside any root; an
# upgraded emulator is a new file and is registered again.
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
fi
entry=$binfmt/zarnok-i386
if [ -e "$binfmt/qemu-i386" ] && ! [ -e "$entry" ]; then
    # qemu's own registration of the same binaries, if a service made it, gives way to ours.
    echo -1 >"$binfmt/qemu-i386"
fi
current="interpreter $(realpath "$qemu")"
if [ -e "$entry" ] && grep -qx "$current" "$entry" &&
    [ "$(stat -L -c %Z "$qemu")" -le "$(stat -c %Y "$entry")" ]; then
    exit 0
fi
[ ! -e "$entry" ] || echo -1 >"$entry"
# ELF, 32-bit, little-endian, version 1, type executable or shared object, machine 3 (i386).
printf '%s' ':zarnok-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$(realpath "$qemu")"':F' \
    >"$binfmt/register"

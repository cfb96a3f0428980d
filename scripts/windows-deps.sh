#!/usr/bin/env bash
# Makes the libraries of the 64-bit Windows program under PREFIX (scripts/windows-deps.sh PREFIX),
# once: libpng, libsquish and meshoptimizer built with the mingw-w64 compiler from their Debian
# source packages (Debian ships no Windows build of them), zlib from Debian's mingw package, and
# the header-only libraries (CLI11, nlohmann-json, tinygltf, stb) from their Debian packages. A
# later run finds them built and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "$1")
toolchain=$PWD/cmake/mingw-x86_64.cmake
sources=(libpng1.6 libsquish meshoptimizer)
stamp=$prefix/built-from
if [ -f "$stamp" ]; then
    exit 0
fi

scripts/deps.sh libz-mingw-w64-dev dpkg-dev libcli11-dev nlohmann-json3-dev libtinygltf-dev \
    libstb-dev
# Source packages need the archive's deb-src lines, which a fresh system leaves out.
if ! apt-cache showsrc libsquish 2>/dev/null | grep -q '^Package:'; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >/etc/apt/sources.list.d/zarnok-deb-src.sources
    apt-get update -qq
fi

rm -rf "$prefix"
mkdir -p "$prefix/src" "$prefix/include" "$prefix/share/cmake"
# The release's own version when a newer one cannot be fetched (an update's pool may lag).
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
for name in "${sources[@]}"; do
    (cd "$prefix/src" && { apt-get source -qq "$name" || apt-get source -qq "$name/$release"; } \
        >/dev/null 2>&1)
done

# Each library static, for the program alone; --install puts it under the prefix.
build() {
    local name=$1
    shift
    local source
    source=$(find "$prefix/src" -maxdepth 1 -type d -name "$name-*" | head -n 1)
    cmake -S "$source" -B "$prefix/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -Wno-dev -Wno-deprecated "$@" >/dev/null
    cmake --build "$prefix/build/$name" -j "$(nproc)" >/dev/null
    cmake --install "$prefix/build/$name" >/dev/null
}
build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
build libsquish -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_EXTRA=OFF
build meshoptimizer -DMESHOPT_BUILD_SHARED_LIBS=OFF

# The header-only libraries, beside the others, so that the build never searches the build
# machine's own /usr/include. Their package files find the headers relative to themselves.
for dir in CLI nlohmann stb; do
    cp -r "/usr/include/$dir" "$prefix/include/"
done
cp /usr/include/tiny_gltf.h "$prefix/include/"
cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

rm -rf "$prefix/build"
for name in "${sources[@]}"; do
    ls -d "$prefix/src/$name"-* 2>/dev/null | head -n 1 | xargs -n1 basename
done >"$stamp"

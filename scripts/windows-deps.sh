#!/usr/bin/env bash
# Makes the libraries of the Windows program under PREFIX, for 64-bit Windows or, with i686, for
# 32-bit Windows (scripts/windows-deps.sh PREFIX [x86_64|i686]), once: libpng, libsquish,
# meshoptimizer, libdeflate and libmicrohttpd built with the mingw-w64 compiler from their Debian
# source packages (Debian ships no Windows build of them), zlib from Debian's mingw package, and the header-only libraries
# (CLI11, nlohmann-json, tinygltf, stb) from their Debian packages. A later run finds them built
# and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "$1")
arch=${2:-x86_64}
case $arch in
x86_64 | i686) ;;
*)
    echo "windows-deps: no toolchain for $arch (x86_64 or i686)" >&2
    exit 1
    ;;
esac
toolchain=$PWD/cmake/mingw-$arch.cmake
sources=(libpng1.6 libsquish meshoptimizer libdeflate libmicrohttpd)
# The stamp names the source packages built; one added since is built alone into the prefix.
stamp=$prefix/built-from
missing=()
for name in "${sources[@]}"; do
    grep -q "^$name-" "$stamp" 2>/dev/null || missing+=("$name")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

scripts/deps.sh libz-mingw-w64-dev dpkg-dev make libcli11-dev nlohmann-json3-dev \
    libtinygltf-dev libstb-dev
# Source packages need the archive's deb-src lines, which a fresh system leaves out.
if ! apt-cache showsrc libsquish 2>/dev/null | grep -q '^Package:'; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >/etc/apt/sources.list.d/zarnok-deb-src.sources
    apt-get update -qq
fi

if [ ! -f "$stamp" ]; then
    rm -rf "$prefix"
fi
mkdir -p "$prefix/src" "$prefix/include" "$prefix/lib" "$prefix/share/cmake"
# The release's own version when a newer one cannot be fetched (an update's pool may lag).
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
for name in "${missing[@]}"; do
    (cd "$prefix/src" && { apt-get source -qq "$name" || apt-get source -qq "$name/$release"; } \
        >/dev/null 2>&1)
done

source_of() {
    find "$prefix/src" -maxdepth 1 -type d -name "$1-*" | head -n 1
}
# Each library static, for the program alone; --install puts it under the prefix.
build() {
    local name=$1
    shift
    local source
    source=$(source_of "$name")
    cmake -S "$source" -B "$prefix/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -Wno-dev -Wno-deprecated "$@" >/dev/null
    cmake --build "$prefix/build/$name" -j "$(nproc)" >/dev/null
    cmake --install "$prefix/build/$name" >/dev/null
}
for name in "${missing[@]}"; do
    case $name in
    libpng1.6) build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF ;;
    libsquish) build libsquish -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_EXTRA=OFF ;;
    meshoptimizer) build meshoptimizer -DMESHOPT_BUILD_SHARED_LIBS=OFF ;;
    libdeflate)
        # This version builds with its own Makefile; its static library under the name the
        # linker looks for.
        source=$(source_of libdeflate)
        make -C "$source" -j "$(nproc)" CC="$arch-w64-mingw32-gcc-posix" \
            AR="$arch-w64-mingw32-ar" STATIC_LIB=libdeflate.a libdeflate.a >/dev/null
        cp "$source/libdeflate.a" "$prefix/lib/"
        cp "$source/libdeflate.h" "$prefix/include/"
        ;;
    libmicrohttpd)
        # Autotools, configured for the mingw host: the static library and its header alone,
        # with Windows threads ("auto" picks them there; this version's "w32" never looks for
        # them) and without TLS (the server answers plain HTTP).
        source=$(source_of libmicrohttpd)
        mkdir -p "$prefix/build/libmicrohttpd"
        (cd "$prefix/build/libmicrohttpd" &&
            "$source/configure" --host="$arch-w64-mingw32" CC="$arch-w64-mingw32-gcc-posix" \
                --prefix="$prefix" --disable-shared --enable-static --with-threads=auto \
                --disable-https --disable-curl --disable-doc --disable-examples --disable-nls \
                --disable-postprocessor --disable-dauth --disable-httpupgrade >/dev/null)
        for dir in src/include src/microhttpd; do
            make -C "$prefix/build/libmicrohttpd/$dir" -j "$(nproc)" install >/dev/null
        done
        ;;
    esac
done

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

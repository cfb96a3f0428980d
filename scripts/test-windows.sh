#!/usr/bin/env bash
# Builds the plug-in library for 32-bit Windows and zarnok.exe with its plug-in for 64-bit Windows
# with Debian's mingw-w64 compilers (build-win32/, build-win64/), checks the 32-bit library without
# running it (image type, exports by ordinal, imports, resources), runs the Windows tests under
# Wine (the platform layer, the options dialog, the 64-bit library, zarnok.exe driven through its
# real dialog, its scene against the Linux build's, its pictures drawn through WGL against the
# Linux reference, a converted tree with its contact sheet, serve with the sheet's 3D viewer in
# Chromium, the program double-clicked), makes the release (scripts/release-windows.sh), installs
# and uninstalls its installer in a Wine prefix of its own, runs the zarnok.exe of the Blender
# add-on's archive from the unpacked add-on, then runs the 32-bit program with the released 32-bit plug-in under 32-bit Wine
# (scripts/wine32-test.sh). Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix python3 \
    googletest wine wine64 xvfb xauth libgl1-mesa-dri nsis python3-yaml chromium
# Node.js with npm is the machine's, as for scripts/test.sh (Debian's npm package cannot go beside
# a Node.js that brings its own); only when it is missing are Debian's installed.
command -v npm >/dev/null || scripts/deps.sh nodejs npm
# The browser test's driver and the 3D viewer's three.js, as scripts/test.sh installs them.
for tool in tests/gallery/browser viewer; do
    [ -d "$tool/node_modules" ] || npm ci --prefix "$tool" --no-audit --no-fund >/dev/null
done
# The libraries of the 64-bit program, built once into build-win64/deps.
scripts/windows-deps.sh build-win64/deps

# Without debugging information, which takes time to make and link, changes no instruction, and
# which the release strips anyway.
optimized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake "${optimized[@]}" >/dev/null
cmake --build build-win32 -j "$(nproc)" --target ZarnokMeshImport
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake "${optimized[@]}" \
    -DZARNOK_PROGRAM=ON -DZARNOK_TESTS=ON -DZARNOK_WINDOWS_DEPS="$PWD/build-win64/deps" >/dev/null
cmake --build build-win64 -j "$(nproc)"
# The Linux program, whose scene the Windows one must write byte for byte.
linux=${ZARNOK_LINUX_BUILD:-build}
if [ ! -x "$linux/bin/zarnok" ]; then
    cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$linux" -j "$(nproc)" --target zarnok
fi

check=tests/windows/check_plugin_dll.py
python3 "$check" build-win32/bin/plugins/ZarnokMeshImport.dli
# The check must be able to fail: the 64-bit library is not the one the desktop host loads.
if python3 "$check" build-win64/bin/plugins/ZarnokMeshImport.dli >/dev/null; then
    echo "$check accepts a 64-bit library" >&2
    exit 1
fi

scripts/release-windows.sh build-win64 build-win32 build-win64/release

# Wine in a prefix of the build's own, on a virtual display for the dialog's windows, with GLX,
# through which Wine's WGL reaches Mesa's llvmpipe for pictures. Its server runs from before the
# first test until after the last, so that no test starts or waits for one.
export WINEPREFIX="$PWD/build-win64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ZARNOK_LINUX_PROGRAM="$PWD/$linux/bin/zarnok"
mkdir -p "$WINEPREFIX"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp +extension GLX" bash -c '
    set -euo pipefail
    wineserver -p
    trap "wineserver -k 2>/dev/null || true" EXIT
    # The services of the session start here, away from the pipes ctest waits on (the prefix
    # is made the first time).
    wine wineboot >/dev/null 2>&1
    (cd build-win64 && ctest --output-on-failure --timeout 300)
    tests/windows/program_test.sh build-win64 "$ZARNOK_LINUX_PROGRAM"
    started=$SECONDS
    tests/windows/serve_test.sh build-win64 "$ZARNOK_LINUX_PROGRAM"
    echo "== serve under Wine, its sheet in Chromium: done after $((SECONDS - started)) s"
    started=$SECONDS
    tests/windows/installer_test.sh build-win64/release/zarnok-*-setup-x64.exe
    echo "== the installer in a new Wine prefix: done after $((SECONDS - started)) s"
    tests/windows/addon_archive_test.sh build-win64/release/zarnok_import-windows-x64.zip \
        "$ZARNOK_LINUX_PROGRAM"'

# The 32-bit program under 32-bit Wine, with the 32-bit plug-in as the release ships it.
started=$SECONDS
scripts/wine32-test.sh build-win64/release/ZarnokMeshImport-win32.zip "$ZARNOK_LINUX_PROGRAM"
echo "== the 32-bit program under 32-bit Wine: done after $((SECONDS - started)) s"

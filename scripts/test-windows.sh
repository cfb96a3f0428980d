#!/usr/bin/env bash
# Builds the plug-in library for 32-bit and 64-bit Windows with Debian's mingw-w64 compilers
# (build-win32/, build-win64/), checks the 32-bit one without running it (image type, exports by
# ordinal, imports, resources), and runs the Windows tests of the platform layer, the options
# dialog and the 64-bit library under Wine. Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix python3 \
    googletest wine wine64 xvfb xauth

cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win32 -j "$(nproc)" --target ZarnokMeshImport
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNOK_TESTS=ON >/dev/null
cmake --build build-win64 -j "$(nproc)"

check=tests/windows/check_plugin_dll.py
python3 "$check" build-win32/bin/plugins/ZarnokMeshImport.dli
# The check must be able to fail: the 64-bit library is not the one the desktop host loads.
if python3 "$check" build-win64/bin/plugins/ZarnokMeshImport.dli >/dev/null; then
    echo "$check accepts a 64-bit library" >&2
    exit 1
fi

# Wine in a prefix of the build's own, on a virtual display for the dialog's windows. Its server
# runs from before the first test until after the last, so that no test starts or waits for one.
export WINEPREFIX="$PWD/build-win64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    wineserver -p
    trap "wineserver -k 2>/dev/null || true" EXIT
    # The services of the session start here, away from the pipes ctest waits on (the prefix
    # is made the first time).
    wine wineboot >/dev/null 2>&1
    cd build-win64 && ctest --output-on-failure --timeout 300'

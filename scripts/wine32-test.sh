#!/usr/bin/env bash
# The 32-bit Windows program run under 32-bit Wine: sets the machine up for it
# (scripts/wine32-deps.sh), builds zarnok.exe for i686 with its libraries (build-win32/deps) in
# build-win32/program, and runs tests/windows/program32_test.sh in a Wine prefix of its own
# (build-win32/wine-prefix) on a virtual display.
#   scripts/wine32-test.sh PLUGIN_ZIP LINUX_ZARNOK
# PLUGIN_ZIP is the release's ZarnokMeshImport-win32.zip, the plug-in as it ships.
set -euo pipefail
cd "$(dirname "$0")/.."
zip=$(realpath "$1")
linux=$(realpath "$2")
scripts/deps.sh mingw-w64 g++-mingw-w64-i686-posix python3 googletest wine wine64 xvfb xauth
scripts/windows-deps.sh build-win32/deps i686
# The emulator and 32-bit Wine are fetched and installed while the program compiles.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
scripts/wine32-deps.sh >"$log" 2>&1 &
setup=$!

# Without debugging information, which takes time to make and changes no instruction.
build=build-win32/program
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DZARNOK_PROGRAM=ON -DZARNOK_TESTS=ON \
    -DZARNOK_WINDOWS_DEPS="$PWD/build-win32/deps" >/dev/null
cmake --build "$build" -j "$(nproc)" --target zarnok ZarnokMeshImport win32_program_dialog_tests
wait "$setup" || { cat "$log" >&2; exit 1; }

# A crash would start the debugger, which waits for ever: it is turned off.
export WINEPREFIX="$PWD/build-win32/wine-prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export ZARNOK_ZIP="$zip" ZARNOK_LINUX_PROGRAM="$linux" ZARNOK_BUILD="$build"
mkdir -p "$WINEPREFIX"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    set -euo pipefail
    wineserver -p
    trap "wineserver -k 2>/dev/null || true" EXIT
    # The session starts here (the prefix is made the first time), away from the timed runs.
    wine wineboot >/dev/null 2>&1
    tests/windows/program32_test.sh "$ZARNOK_BUILD" "$ZARNOK_ZIP" "$ZARNOK_LINUX_PROGRAM"'

#!/usr/bin/env bash
# Builds everything and runs all tests: a normal build, one under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase is announced as it starts ("== phase: ...") and its duration given as it ends,
# the last one's also when the run stops.
phase_name=""
phase_start=0
since_phase_start() {
    local took=$((SECONDS - phase_start))
    echo "$((took / 60)) min $((took % 60)) s"
}
end_phase() {
    if [ -n "$phase_name" ]; then
        local outcome="done"
        [ "$1" -eq 0 ] || outcome="stopped (exit $1)"
        echo "== phase: $phase_name: $outcome after $(since_phase_start)"
    fi
    phase_name=""
}
phase() {
    end_phase 0
    phase_name=$1
    phase_start=$SECONDS
    echo "== phase: $phase_name"
}
trap 'end_phase $?' EXIT

phase "Debian and npm packages, when missing"
# Chromium shows the contact sheet to the gallery's browser test.
scripts/deps.sh chromium
# Debian's Blender runs the add-on's test; its glTF importer needs numpy.
scripts/deps.sh blender python3-numpy
# help2man writes the manual page from the help texts; lintian checks the Debian package.
scripts/deps.sh help2man lintian
# ccache keeps each tree's objects for the next run, in whatever folder the checkout is: paths
# below it are hashed relative to it (base_dir) and the working directory not at all. In its
# depend mode the headers come from the compiler's own dependency list, so a first run, which
# finds nothing, pays next to nothing for it.
scripts/deps.sh ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
# Ninja for every tree made here: it keeps both cores busy across targets and its no-op build is
# instant. A tree configured before keeps the build tool it was made with.
export CMAKE_GENERATOR=Ninja
# Test tools from npm, each installed once: the glTF validator (export tests), Ajv (convert
# reports against their schema), playwright-core (drives Chromium for the contact sheet); and
# three.js, the contact sheet's 3D viewer, which the build copies into the program's data.
for tool in tests/export/validator tests/convert/report_schema tests/gallery/browser viewer; do
    if command -v npm >/dev/null && [ ! -d "$tool/node_modules" ]; then
        npm install --prefix "$tool" --no-audit --no-fund >/dev/null
    fi
done

phase "the build (build/) and its tests"
scripts/build.sh build -DZARNOK_TESTS=ON -DZARNOK_BENCH=ON
(cd build && ctest --output-on-failure -j "$(nproc)")

# The same tree installed into a temporary prefix and run there, packaged (.deb, .tar.gz), and
# the .deb installed on this machine and purged again.
phase "installed and packaged (build/ installed, its .deb installed and purged)"
tests/install/install_test.sh build

phase "the sanitized build (build-asan/) and its tests"
# The sanitized build also keeps assertions (no NDEBUG), so internal contracts are checked. Its
# reports need functions, files and lines (-g1), not the types and variables of full debugging
# information, which made a heavy test source take 49 s of CPU to compile against 37 s.
scripts/build.sh build-asan -DZARNOK_SANITIZE=ON -DZARNOK_TESTS=ON -DZARNOK_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)")

# The fuzz targets (the seeds and stored findings replayed, then a bounded run of each, one core
# for a fixed time) run beside the Windows builds (the 32-bit plug-in, the 64-bit program) and
# their tests under Wine, one at a time while those hold a core, two at a time once they end;
# the fuzzers' log follows the Windows one.
phase "the fuzz targets, beside the Windows builds and their tests under Wine"
fuzz_log=build/fuzz-ci.log
fuzz_hold=$PWD/build/fuzz-ci.hold
touch "$fuzz_hold"
ZARNOK_FUZZ_JOBS=2 ZARNOK_FUZZ_HOLD=$fuzz_hold fuzz/run.sh ci >"$fuzz_log" 2>&1 &
fuzzing=$!
windows=0
scripts/test-windows.sh || windows=$?
rm -f "$fuzz_hold"
echo "== the Windows builds and tests: exit $windows after $(since_phase_start)"
fuzzed=0
wait "$fuzzing" || fuzzed=$?
cat "$fuzz_log"
if [ "$windows" -ne 0 ] || [ "$fuzzed" -ne 0 ]; then
    echo "test.sh: the Windows tests exited $windows, the fuzzing $fuzzed" >&2
    exit 1
fi

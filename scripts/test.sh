#!/usr/bin/env bash
# Builds everything and runs all tests: a normal build, one under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The glTF validator that the export tests run, from npm, installed once.
if command -v npm >/dev/null && [ ! -d tests/export/validator/node_modules ]; then
    npm install --prefix tests/export/validator --no-audit --no-fund >/dev/null
fi
# The JSON schema validator that the convert tests check reports with, from npm, installed once.
if command -v npm >/dev/null && [ ! -d tests/convert/report_schema/node_modules ]; then
    npm install --prefix tests/convert/report_schema --no-audit --no-fund >/dev/null
fi

scripts/build.sh build -DZARNOK_TESTS=ON -DZARNOK_BENCH=ON
(cd build && ctest --output-on-failure -j "$(nproc)")

# The sanitized build also keeps assertions (no NDEBUG), so internal contracts are checked.
scripts/build.sh build-asan -DZARNOK_SANITIZE=ON -DZARNOK_TESTS=ON -DZARNOK_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)")

# The fuzz targets: replay the seeds and stored findings, then a bounded run of each.
fuzz/run.sh ci

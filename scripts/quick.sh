#!/usr/bin/env bash
# The contributor's loop: builds the normal tree and runs its tests, leaving out what the full
# run (scripts/test.sh) adds: the sanitized build, the fuzzing, the Windows builds under Wine, and
# the tests that start Blender or Chromium. A few minutes where scripts/test.sh takes half an hour.
# Arguments go to ctest, for example: scripts/quick.sh -R convert
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
scripts/build.sh build -DZARNOK_TESTS=ON -DZARNOK_BENCH=ON "${launcher[@]}"
cd build
ctest --output-on-failure -j "$(nproc)" -E '^(Blender\.|ContactSheet\.InABrowser)' "$@"

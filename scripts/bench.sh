#!/usr/bin/env bash
# Our import against assimp's, side by side: scripts/bench.sh [compare_assimp options...]
# Installs libassimp-dev when it is missing, builds build-bench (Release) and runs compare_assimp
# (e.g. --rounds 5, or --callgrind --quads-x 100 --quads-y 50 for instruction counts).
set -euo pipefail
cd "$(dirname "$0")/.."
# scripts/bench.sh convert [convert_bench options...]: `zarnok convert` over a generated content
# tree at -j1 and -j2, up to date, on tiny models, and beside a shell loop of `zarnok import`
# (e.g. --format gltf, or --leg j2 --leg loop for some of it).
if [[ "${1-}" == convert ]]; then
  shift
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench -j 2 --target zarnok convert_bench
  exec build-bench/bin/convert_bench "$@"
fi
if ! dpkg -s libassimp-dev >/dev/null 2>&1; then
  apt-get install -y libassimp-dev
fi
if [[ " $* " == *" --callgrind "* ]] && ! command -v valgrind >/dev/null; then
  apt-get install -y valgrind
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j 2 --target compare_assimp
exec build-bench/bin/compare_assimp "$@"

#!/usr/bin/env bash
# Builds the suite and runs the whole test suite: the ci build (debug, warnings as errors), the
# sanitizer build and, where clang is present, a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_dependencies.sh
jobs=$(nproc)

for preset in ci asan-ubsan; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset"
done

if command -v clang++ >/dev/null; then
    echo "== fuzz"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    ctest --preset fuzz --no-tests=ignore
fi

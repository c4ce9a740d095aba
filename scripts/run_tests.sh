#!/usr/bin/env bash
# Builds the suite and runs the whole test suite: the ci build (debug, warnings as errors), the
# sanitizer build and a run of every fuzz target for a fixed time from its seeds (clang, which
# the dependencies bring); a crash or sanitizer report in any of them fails the run. Under CI (CI set),
# a test that skips fails the run: CI installs every tool and holds every fixture a test needs, so a
# skip there means something is missing, not that the test passed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_dependencies.sh
jobs=$(nproc)

for preset in ci asan-ubsan; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    log="build/$preset/ctest-output.log"
    ctest --preset "$preset" | tee "$log"
    if [ -n "${CI:-}" ] && grep -q '(Skipped)' "$log"; then
        echo "== $preset: tests skipped under CI (a tool or a fixture they need is missing):" >&2
        grep '(Skipped)' "$log" >&2
        exit 1
    fi
done

echo "== fuzz"
if ! command -v clang++ >/dev/null; then
    echo "run_tests: clang++ is missing, and the fuzz runs need it" >&2
    exit 1
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz --no-tests=error

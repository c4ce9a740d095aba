#!/usr/bin/env bash
# Builds the programs alone (no tests, so neither GoogleTest nor Google Benchmark is needed) and
# installs them into ./stage, then starts ZOKI in the directory this script was called from (that
# directory becomes drive C:).
set -euo pipefail
here=$(pwd)
source_directory=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_directory"
scripts/install_dependencies.sh --programs
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)"
cmake --install build/programs --prefix "$source_directory/stage" >/dev/null
cd "$here"
exec "$source_directory/stage/bin/zoki" "$@"

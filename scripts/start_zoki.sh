#!/usr/bin/env bash
# Builds and installs the suite into ./stage, then starts ZOKI in the directory this script was
# called from (that directory becomes drive C:).
set -euo pipefail
here=$(pwd)
source_directory=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_directory"
scripts/install_dependencies.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
cmake --install build/release --prefix "$source_directory/stage" >/dev/null
cd "$here"
exec "$source_directory/stage/bin/zoki" "$@"

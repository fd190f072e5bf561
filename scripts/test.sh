#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Extra arguments go to
# ctest (for example: -L unit).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" -DKORVANE_BUILD_TESTS=ON
build=${KORVANE_BUILD_DIR:-$top/build}
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"

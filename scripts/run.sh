#!/usr/bin/env bash
# Installs what is missing, builds and starts Korvane. Extra arguments go to
# korvane (for example: -logs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" -DKORVANE_BUILD_TESTS=OFF
build=${KORVANE_BUILD_DIR:-$top/build}
exec "$build/bin/korvane" "$@"

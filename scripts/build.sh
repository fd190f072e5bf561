#!/usr/bin/env bash
# Configures and builds into build/ (or $KORVANE_BUILD_DIR). Extra arguments go to CMake.
# KORVANE_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$top/build}
jobs=${KORVANE_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "KORVANE_JOBS must be a positive number, not \"$jobs\"" >&2
  exit 2
fi
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$top" -B "$build" -G Ninja -DKORVANE_WERROR=$werror "$@" >/dev/null
cmake --build "$build" --parallel "$jobs"

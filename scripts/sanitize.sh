#!/usr/bin/env bash
# Builds and runs the whole suite under AddressSanitizer+UndefinedBehaviorSanitizer,
# and the concurrency packages under ThreadSanitizer, in build-asan/ and
# build-tsan/. Slower than scripts/test.sh; run it before changing threads or
# memory ownership.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
KORVANE_BUILD_DIR="$top/build-asan" "$top/scripts/build.sh" -DKORVANE_SANITIZE=ON
(cd "$top/build-asan" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
KORVANE_BUILD_DIR="$top/build-tsan" "$top/scripts/build.sh" -DKORVANE_TSAN=ON
# ThreadSanitizer otherwise waits a second at exit in a process whose threads
# still run (the launcher thread always does), which the supervisor tests'
# short time limits cannot absorb.
(cd "$top/build-tsan" && TSAN_OPTIONS="halt_on_error=1 atexit_sleep_ms=0" ctest --output-on-failure --parallel "$(nproc)" \
  --timeout 600 -R '^(base|lifecycle|engine|single|discord|i18n)\.')

#!/usr/bin/env bash
# Installs what is missing, builds and starts Korvane in a window.
#
#   ./scripts/run.sh [-- KORVANE-ARGS...]          against the local stack: the
#        development service (demo account "demo" / "demopass2026"), a v2ray
#        server on loopback and the development engine as sing-box
#   ./scripts/run.sh --backend URL [-- ARGS...]    against the backend at URL
#        (an https:// origin), with the sing-box found on PATH
#
# Korvane is built with the development overrides (KORVANE_DEV_OVERRIDES) in
# build/ or $KORVANE_BUILD_DIR. Ctrl-C, or Quit in the tray or the window,
# stops everything this command started.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$top/build}

backend=""
korvane_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --backend)
      [ $# -ge 2 ] || { echo "run.sh: --backend needs a URL" >&2; exit 2; }
      backend=$2
      shift 2
      ;;
    --backend=*) backend=${1#--backend=}; shift ;;
    --) shift; korvane_args=("$@"); break ;;
    *) korvane_args+=("$1"); shift ;;
  esac
done
if [ -n "$backend" ] && [[ "$backend" != https://* ]]; then
  echo "run.sh: --backend must be an https:// origin" >&2
  exit 2
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
run.sh: no display: Korvane needs X11 or Wayland.
Without a desktop, run it in a virtual X display:
  xvfb-run -a -s '-screen 0 1024x768x24' ./scripts/run.sh
MSG
  exit 1
fi

"$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DKORVANE_BUILD_TESTS=ON -DKORVANE_DEV_OVERRIDES=ON >/dev/null
targets=(korvane)
[ -z "$backend" ] && targets+=(devservice korvane_devengine)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

korvane_pid=""
stop_all() {
  trap - EXIT INT TERM
  if [ -n "$korvane_pid" ]; then
    kill "$korvane_pid" 2>/dev/null || true
    wait "$korvane_pid" 2>/dev/null || true
  fi
  if declare -F local_stack_stop >/dev/null; then local_stack_stop; fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# A demo instance of its own, so that it never meets an installed Korvane.
export KORVANE_DEV_SINGLE_INSTANCE_ID=net.korvane.client.demo
if [ -n "$backend" ]; then
  export KORVANE_DEV_BACKEND_URL=$backend
else
  # shellcheck source=local-stack.sh
  . "$top/scripts/local-stack.sh"
  local_stack_start "$build"
  export KORVANE_DEV_BACKEND_URL=$LOCAL_STACK_URL
  export KORVANE_DEV_METRICS_URL=$LOCAL_STACK_URL
  export KORVANE_DEV_RELEASE_API_BASE=$LOCAL_STACK_URL
  export KORVANE_DEV_CA_FILE=$LOCAL_STACK_CA
  export PATH="$build/tools/devengine/bin:$PATH"
  echo "local stack: $LOCAL_STACK_URL; sign in as demo / demopass2026"
fi

"$build/bin/korvane" "${korvane_args[@]}" &
korvane_pid=$!
status=0
wait "$korvane_pid" || status=$?
korvane_pid=""
exit "$status"

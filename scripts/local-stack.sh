#!/usr/bin/env bash
# The local stack Korvane's demo runs against: the development service
# (HTTPS with its own CA, the demo account) and a v2ray server on loopback
# whose inbounds match the demo account's share links.
#
# Sourced by run.sh (local_stack_start / local_stack_stop), or run alone:
#   scripts/local-stack.sh BUILD_DIR     starts the stack, prints the
#                                         variables for Korvane, runs until Ctrl-C
# It needs the devservice target built in BUILD_DIR and /usr/bin/v2ray.

# The demo account's share links (tools/devservice/seed.cpp) point here.
LOCAL_STACK_UUID=11111111-2222-3333-4444-555555555555
LOCAL_STACK_TCP_PORT=10443
LOCAL_STACK_WS_PORT=10444

local_stack_pids=()
local_stack_dir=""

local_stack_port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# local_stack_start BUILD_DIR [DEVSERVICE-OPTION...]: starts both servers;
# sets LOCAL_STACK_URL and LOCAL_STACK_CA. Returns non-zero (after stopping
# what it started) on failure.
local_stack_start() {
  local build=$1
  shift
  local_stack_dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-stack.XXXXXX")
  for port in "$LOCAL_STACK_TCP_PORT" "$LOCAL_STACK_WS_PORT"; do
    if ! local_stack_port_free "$port"; then
      echo "local stack: port $port on 127.0.0.1 is taken; the demo servers need it" >&2
      local_stack_stop
      return 1
    fi
  done

  cat >"$local_stack_dir/v2ray.json" <<JSON
{"log": {"loglevel": "warning"},
 "inbounds": [
  {"listen": "127.0.0.1", "port": $LOCAL_STACK_TCP_PORT, "protocol": "vless",
   "settings": {"clients": [{"id": "$LOCAL_STACK_UUID"}], "decryption": "none"},
   "streamSettings": {"network": "tcp"}},
  {"listen": "127.0.0.1", "port": $LOCAL_STACK_WS_PORT, "protocol": "vless",
   "settings": {"clients": [{"id": "$LOCAL_STACK_UUID"}], "decryption": "none"},
   "streamSettings": {"network": "ws", "wsSettings": {"path": "/ws"}}}],
 "outbounds": [{"protocol": "freedom"}]}
JSON
  /usr/bin/v2ray -config "$local_stack_dir/v2ray.json" >"$local_stack_dir/v2ray.log" 2>&1 &
  local_stack_pids+=($!)

  "$build/bin/devservice" --cert-dir "$local_stack_dir/certs" "$@" >"$local_stack_dir/devservice.log" 2>&1 &
  local_stack_pids+=($!)

  local i
  LOCAL_STACK_URL=""
  for i in $(seq 1 100); do
    LOCAL_STACK_URL=$(sed -n 's/^devservice listening on //p' "$local_stack_dir/devservice.log")
    [ -n "$LOCAL_STACK_URL" ] && break
    sleep 0.1
  done
  LOCAL_STACK_CA="$local_stack_dir/certs/ca.pem"
  for i in $(seq 1 100); do
    local_stack_port_free "$LOCAL_STACK_TCP_PORT" || break
    sleep 0.1
  done
  if [ -z "$LOCAL_STACK_URL" ] || [ ! -s "$LOCAL_STACK_CA" ] || local_stack_port_free "$LOCAL_STACK_TCP_PORT"; then
    echo "local stack: the servers did not start:" >&2
    cat "$local_stack_dir/devservice.log" "$local_stack_dir/v2ray.log" >&2
    local_stack_stop
    return 1
  fi
}

# Stops what local_stack_start started and removes its folder.
local_stack_stop() {
  local pid
  for pid in "${local_stack_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${local_stack_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  local_stack_pids=()
  if [ -n "$local_stack_dir" ]; then
    rm -rf "$local_stack_dir"
    local_stack_dir=""
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  [ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
  trap local_stack_stop EXIT
  trap 'exit 0' INT TERM
  local_stack_start "$1"
  echo "KORVANE_DEV_BACKEND_URL=$LOCAL_STACK_URL"
  echo "KORVANE_DEV_METRICS_URL=$LOCAL_STACK_URL"
  echo "KORVANE_DEV_RELEASE_API_BASE=$LOCAL_STACK_URL"
  echo "KORVANE_DEV_CA_FILE=$LOCAL_STACK_CA"
  echo "local stack running; Ctrl-C stops it"
  wait "${local_stack_pids[@]}" || true
fi

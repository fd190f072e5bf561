#!/usr/bin/env bash
# Korvane as a native Wayland client under weston's headless backend:
#   1. the window maps: Qt's Wayland plugin makes an xdg_toplevel titled
#      "Korvane" with the desktop entry's id as its app id, and commits a
#      buffer to its surface (read from the client's WAYLAND_DEBUG log);
#   2. it signs in against the development service from a stored session: the
#      test signs the demo account in over the service's API and puts the token
#      into a real keyring, as a client that signed in before did; the client
#      checks it with the service and keeps the session (its encrypted session
#      cache and the cache key in the keyring appear). Weston's headless backend
#      has no seat, so nothing can be typed into the window;
#   3. a second start hands its activation token to the first and exits 0;
#   4. SIGTERM ends it with status 0 after its cleanup.
# A screenshot of the output goes into the build tree when weston's
# screenshooter can take one.
#
#   wayland_e2e_test.sh BUILD_DIR APP_ID
# Exit 77 (skipped) when weston or the build's development overrides are missing.
set -euo pipefail

build=$1
app_id=$2
korvane=$build/bin/korvane
devservice=$build/bin/devservice

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  show_logs >&2
  exit 1
}

command -v weston >/dev/null || skip "weston is not installed (scripts/packages/test.txt)"
{ [ -x "$korvane" ] && [ -x "$devservice" ]; } || skip "korvane and devservice are not built"
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  skip "Qt's Wayland platform plugin is not installed (qt6-wayland)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-wayland.XXXXXX")
pids=()
# Stops what the test started, the last started first, and removes its folder.
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

show_logs() {
  local f
  for f in "$dir"/devservice.log "$dir"/weston.log "$dir"/second.log; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }
  done
  # The client's own lines, without the protocol trace.
  [ -s "$dir/korvane.log" ] && { echo "--- korvane"; grep -v '^\[[ 0-9.]*\] ' "$dir/korvane.log" | tail -n 40; }
  return 0
}

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

mkdir -p "$dir"/{home,config,data,state,cache,run,certs}
chmod 700 "$dir/run"
# Everything the programs write stays in the test's folder.
export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_STATE_HOME=$dir/state
export XDG_CACHE_HOME=$dir/cache XDG_RUNTIME_DIR=$dir/run GSETTINGS_BACKEND=keyfile
unset DISPLAY QT_QPA_PLATFORM XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID XDG_CURRENT_DESKTOP

# The development service.
"$devservice" --cert-dir "$dir/certs" >"$dir/devservice.log" 2>&1 &
pids+=($!)
service_url() { sed -n 's/^devservice listening on //p' "$dir/devservice.log" | grep -q .; }
wait_for 20 service_url || fail "the development service did not start"
url=$(sed -n 's/^devservice listening on //p' "$dir/devservice.log")
ca=$dir/certs/ca.pem

# A session bus of its own (nothing on it is started by activation) with a
# real keyring.
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$dir/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork >"$dir/dbus.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$dir/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
printf 'korvane-test-keyring' |
  gnome-keyring-daemon --foreground --components=secrets --unlock >"$dir/keyring.log" 2>&1 &
pids+=($!)
login_collection() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections 2>/dev/null |
    grep -q /org/freedesktop/secrets/collection/login
}
wait_for 20 login_collection || fail "gnome-keyring-daemon did not offer the login collection"

# The demo account signs in once; its token is the stored session.
answer=$(curl -sS --cacert "$ca" -H 'Content-Type: application/json' \
  -d '{"username":"demo","password":"demopass2026"}' "$url/api/v1/user/login")
token=$(printf '%s' "$answer" | python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["token"])') ||
  fail "the development service did not sign the demo account in: $answer"
printf '%s' "$token" |
  secret-tool store --label="Password for 'authToken' on 'Korvane'" service Korvane username authToken ||
  fail "cannot store the session token in the keyring"

# Weston, headless, with a software renderer so that it can take screenshots
# (--debug offers the screenshooter).
socket="korvane-e2e"
weston --backend=headless-backend.so --socket="$socket" --use-pixman --width=1024 --height=768 \
  --idle-time=0 --no-config --debug >"$dir/weston.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"
export WAYLAND_DISPLAY=$socket

export KORVANE_DEV_BACKEND_URL=$url KORVANE_DEV_CA_FILE=$ca
export KORVANE_DEV_METRICS_URL=https://127.0.0.1:9 KORVANE_DEV_RELEASE_API_BASE=https://127.0.0.1:9
export KORVANE_DEV_SINGLE_INSTANCE_ID=net.korvane.test.wayland.$$

WAYLAND_DEBUG=client "$korvane" >"$dir/korvane.log" 2>&1 &
korvane_pid=$!
pids+=("$korvane_pid")

# The window's surface: the xdg_toplevel titled "Korvane", its xdg_surface and
# wl_surface; mapped once a buffer was attached to it and committed.
window_mapped() {
  awk -v app_id="$app_id" '
    match($0, /xdg_wm_base@[0-9]+\.get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@[0-9]+\)/) {
      s = substr($0, RSTART, RLENGTH); gsub(/[^0-9 ]/, " ", s); split(s, n, " ")
      surface_of[n[2]] = n[3]
    }
    match($0, /xdg_surface@[0-9]+\.get_toplevel\(new id xdg_toplevel@[0-9]+\)/) {
      s = substr($0, RSTART, RLENGTH); gsub(/[^0-9 ]/, " ", s); split(s, n, " ")
      toplevel_of[n[2]] = n[1]
    }
    match($0, /xdg_toplevel@[0-9]+\.set_title\("Korvane"\)/) {
      s = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", s); titled = s
      window = surface_of[toplevel_of[s]]
    }
    titled != "" && index($0, "xdg_toplevel@" titled ".set_app_id(\"" app_id "\")") { app = 1 }
    window != "" && index($0, "-> wl_surface@" window ".attach(wl_buffer@") { attached = 1 }
    attached && index($0, "-> wl_surface@" window ".commit()") { committed = 1 }
    END { exit !(window != "" && app && committed) }
  ' "$dir/korvane.log"
}
wait_for 45 window_mapped ||
  fail "no committed xdg_toplevel \"Korvane\" with app id $app_id in the client's protocol log"
grep -q 'wl_registry@[0-9]*\.bind([0-9]*, "xdg_wm_base"' "$dir/korvane.log" ||
  fail "the client did not use Wayland's xdg-shell"

# Signed in: the client checked the stored session with the service and kept
# it (the encrypted session cache and its key in the keyring).
signed_in() {
  [ -s "$XDG_CONFIG_HOME/Korvane/session-cache.json" ] &&
    secret-tool lookup service Korvane username sessionCacheKey >/dev/null 2>&1
}
wait_for 30 signed_in || fail "the client did not keep a signed-in session"
! grep -q '\[startup\] profile check failed\|session cache unavailable' "$dir/korvane.log" ||
  fail "the stored session was not accepted"

# A second start with a launcher's activation token: the first is asked to
# show itself with that token, the second ends at once with status 0.
status=0
XDG_ACTIVATION_TOKEN=korvane-e2e-token/1 timeout 30 "$korvane" >"$dir/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
shown() { grep -q '\[single instance\] show requested with an activation token' "$dir/korvane.log"; }
wait_for 10 shown || fail "the first instance did not take the second start's request"

# A screenshot of the output, when the screenshooter works here.
shots=$build/tests/wayland/screenshots
mkdir -p "$shots"
rm -f "$shots"/*.png
if (cd "$shots" && timeout 20 weston-screenshooter >"$dir/screenshooter.log" 2>&1); then
  ls "$shots"/*.png >/dev/null 2>&1 && echo "screenshot: $(ls "$shots"/*.png)"
else
  echo "note: weston-screenshooter took no screenshot: $(cat "$dir/screenshooter.log")"
fi

kill -TERM "$korvane_pid"
# Ended: gone or a zombie not yet waited for.
ended() {
  local state
  state=$(ps -o stat= -p "$korvane_pid" 2>/dev/null) || return 0
  [[ "$state" == Z* ]]
}
wait_for 30 ended || fail "the client did not end after SIGTERM"
status=0
wait "$korvane_pid" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the client with status $status"
grep -q '\[shutdown\] cleanup done' "$dir/korvane.log" || fail "the client did not clean up on SIGTERM"
echo "PASS"

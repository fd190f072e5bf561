#!/usr/bin/env bash
# The built korvane driven as a user drives it: typed and clicked input on a
# virtual display, the tray's menu through the tray host's D-Bus interface,
# and everything around it real: a private session bus with a keyring daemon,
# the accessibility bus and xfce4-panel's systray as the tray host, the
# development service over HTTPS, a v2ray server and the development engine
# as sing-box, and GNOME's proxy settings on the keyfile backend.
#
#   client_e2e_test.sh SOURCE_DIR BUILD_DIR [--kill] [--languages "fa en ar zh"]
#                      [--update-docs]
#
# The user's run signs in, connects, reads the traffic from the window,
# disconnects and connects from the tray, switches the language, closes the
# window to the tray, starts a second copy and quits from the tray. --kill
# instead ends the client with SIGKILL while connected: the engine must go
# with it and the next start must give the desktop its proxy back.
#
# The user's run takes screenshots of every page and window in each language
# of --languages (Persian and English always) into BUILD_DIR/screenshots/e2e; with
# --update-docs the English and Persian ones are also copied to
# docs/screenshots.
#
# It runs in a private mount and network namespace over an overlay of the root
# file system, so that it finds every file the run writes outside its own
# folder (there must be none) and its servers' fixed loopback ports never meet
# another test's; the desktop itself runs as an unprivileged user. That needs
# root; without it the test is skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")
src=$(realpath "$1") build=$(realpath "$2")
shift 2
args=("$@")
variant=user languages="fa en" update_docs=0
while [ $# -gt 0 ]; do
  case $1 in
    --kill) variant="kill" ;;
    --languages) languages=$2; shift ;;
    --update-docs) update_docs=1 ;;
    *) echo "client_e2e_test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
# Persian (the first start's) and English always; the others in between.
extra_languages=$(for l in $languages; do [ "$l" = fa ] || [ "$l" = en ] || echo "$l"; done)
stage=${KORVANE_E2E_STAGE:-host}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $(date +%T) $*"; }

# ---------------------------------------------------------------- the host
if [ "$stage" = host ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the private mount and network namespace needs root" >&2
    exit 77
  fi
  shots=$build/screenshots/e2e
  mkdir -p "$shots"
  # In the build tree, not in /tmp: a folder that is removed elsewhere takes
  # the mounts on it away in every namespace, and /tmp gets swept.
  scratch=$(mktemp -d "$build/e2e-namespace.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  status=0
  mkdir "$scratch/mnt"
  KORVANE_E2E_STAGE=namespace KORVANE_E2E_MNT=$scratch/mnt unshare --mount --net --fork \
    bash "$self" "$src" "$build" "${args[@]}" 3>"$scratch/leaks" || status=$?
  if [ -s "$scratch/leaks" ]; then
    echo "FAIL: files written outside the test's folders:" >&2
    cat "$scratch/leaks" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  exit "$status"
fi

# ------------------------------------------- the namespace: overlay and chroot
if [ "$stage" = namespace ]; then
  mount --make-rprivate /
  mnt=$KORVANE_E2E_MNT
  mount -t tmpfs tmpfs "$mnt"
  mkdir "$mnt/upper" "$mnt/work" "$mnt/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$mnt/upper,workdir=$mnt/work" "$mnt/root"
  root=$mnt/root
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount -t tmpfs tmpfs "$root/run"
  # The display's socket folder of its own: the host's may hold stale sockets
  # that a new server removes.
  mount -t tmpfs tmpfs "$root/tmp/.X11-unix"
  chmod 1777 "$root/tmp/.X11-unix"
  # What the run may keep: its screenshots, and the documentation's copies.
  outputs=("$build/screenshots/e2e")
  [ "$update_docs" = 1 ] && outputs+=("$src/docs/screenshots") && mkdir -p "$src/docs/screenshots"
  for out in "${outputs[@]}"; do mount --bind "$out" "$root$out"; done
  ip link set lo up
  status=0
  chroot "$root" env KORVANE_E2E_STAGE=session bash "$self" "$src" "$build" "${args[@]}" || status=$?
  # Anything else in the overlay's upper layer was written (or removed: a
  # whiteout) outside the run's folders. Folders alone are only copied up.
  # shellcheck disable=SC2016
  (cd "$mnt/upper" && find . ! -type d \( -type c -printf 'removed /%P\n' -o -printf '/%P\n' \) |
    grep -v '^/tmp/korvane-e2e\.' >&3) || true
  (cd "$root/dev/shm" && find . ! -type d -printf '/dev/shm/%P\n' >&3) || true
  (cd "$root/tmp/.X11-unix" && find . ! -type d -printf '/tmp/.X11-unix/%P\n' >&3) || true
  exit "$status"
fi

# ------------------------------------- the session: the user's folders and bus
if [ "$stage" = session ]; then
  dir=$(mktemp -d /tmp/korvane-e2e.XXXXXX)
  mkdir -p "$dir"/{home,config,cache,data,state,tmp,www}
  mkdir -m 0700 "$dir/runtime"
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_DATA_HOME=$dir/data
  export XDG_STATE_HOME=$dir/state XDG_RUNTIME_DIR=$dir/runtime TMPDIR=$dir/tmp
  export LANG=C.UTF-8 GSETTINGS_BACKEND=keyfile QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset WAYLAND_DISPLAY NO_AT_BRIDGE DBUS_SESSION_BUS_ADDRESS http_proxy https_proxy all_proxy no_proxy \
    HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY SESSION_MANAGER || true
  mkdir "$dir/shots"
  # The desktop is an ordinary user's: nobody's, without root's rights.
  chown -R 65534:65534 "$dir"
  status=0
  KORVANE_E2E_STAGE=desktop KORVANE_E2E_DIR=$dir setpriv --reuid=65534 --regid=65534 --clear-groups \
    dbus-run-session -- bash "$self" "$src" "$build" "${args[@]}" || status=$?
  # Every process of the run carries KORVANE_E2E_DIR, also those the bus
  # started on demand: none may outlive it.
  left() {
    grep -lzx "KORVANE_E2E_DIR=$dir" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx "$$" || true
  }
  for _ in $(seq 1 100); do
    [ -z "$(left)" ] && break
    sleep 0.1
  done
  leftover=$(left)
  if [ -n "$leftover" ]; then
    ps -o pid=,args= -p "$(echo "$leftover" | paste -sd,)" >&2 || true
    # shellcheck disable=SC2086
    kill -9 $leftover 2>/dev/null || true
    echo "FAIL: processes outlived the run" >&2
    status=1
  fi
  cp "$dir"/shots/*.png "$build/screenshots/e2e/" 2>/dev/null || true
  if [ "$update_docs" = 1 ]; then
    cp "$dir"/shots/*-en.png "$dir"/shots/*-fa.png "$src/docs/screenshots/" 2>/dev/null || true
  fi
  rm -rf "$dir"
  exit "$status"
fi

# ----------------------------------------------------------- the desktop
[ "$stage" = desktop ] || fail "unknown stage $stage"
[ "$(id -u)" -ne 0 ] || fail "the desktop runs as root"
dir=$KORVANE_E2E_DIR
shots=$dir/shots  # copied to BUILD_DIR/screenshots/e2e at the end
app=net.korvane.client
korvane=$build/bin/korvane
pids=()
korvane_pid=""

# Ends what this run started, the latest first, and waits for each.
stop_all() {
  local i
  if [ -n "$korvane_pid" ]; then
    kill -9 "$korvane_pid" 2>/dev/null || true
    wait "$korvane_pid" 2>/dev/null || true
  fi
  if declare -F local_stack_stop >/dev/null; then local_stack_stop; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
on_exit() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    for log in "$dir"/*.log; do
      echo "---- $(basename "$log")" >&2
      tail -n 60 "$log" >&2
    done
    if [ -n "$korvane_pid" ]; then
      echo "---- what the window shows" >&2
      timeout 30 /usr/bin/python3 "$here/desktop.py" tree "$app" >&2 || true
      echo "---- the tray menu" >&2
      timeout 30 /usr/bin/python3 "$here/desktop.py" tray-labels "$korvane_pid" >&2 || true
    fi
  fi
  stop_all
}
trap on_exit EXIT

probe() { /usr/bin/python3 "$here/desktop.py" "$@"; }
lang=fa
t() { probe tr "$src" "$lang" "$1"; }

# Waits up to $1 seconds for the command after it to succeed.
within() {
  local limit=$1
  shift
  local until=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Waits (up to 5 s) until the screen's box X Y W H shows the same in two
# frames a moment apart: pages fade and move in, and a click meanwhile may
# land on the fade.
settle() {
  local i
  for i in $(seq 1 25); do
    import -window root -crop "${3}x${4}+${1}+${2}" +repage "rgb:$dir/settle.$((i % 2))"
    [ "$i" -gt 1 ] && cmp -s "$dir/settle.0" "$dir/settle.1" && break
    sleep 0.1
  done
  rm -f "$dir/settle.0" "$dir/settle.1"
}

# A real pointer click in the middle of the widget named $1 (of role $2),
# once the widget's part of the screen is still.
click() {
  local at x y
  [ -n "$1" ] || fail "click: no name (a text missing from the tables?)"
  at=$(probe find "$app" "$@") || fail "no widget named \"$1\" to click"
  read -r x y <<<"$at"
  settle $((x > 40 ? x - 40 : 0)) $((y > 20 ? y - 20 : 0)) 80 40
  at=$(probe find "$app" "$@") || fail "the widget named \"$1\" went away"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}
shows() {
  [ -n "$1" ] || fail "shows: no name (a text missing from the tables?)"
  probe has "$app" "$1" >/dev/null 2>&1
}

# Screenshot of the windows titled $2... (default: the main window), the box
# around them, as $1-LANG.png, once two frames in a row are alike (the pages
# fade; a live chart never settles, so the wait is bounded).
shot() {
  local name=$1 title geometry x y w h x0=100000 y0=100000 x1=0 y1=0
  shift
  [ $# -gt 0 ] || set -- Korvane
  xdotool mousemove 1023 767  # no hover, no tooltip
  for title in "$@"; do
    geometry=$(probe window "$title") || fail "no window \"$title\" for the screenshot $name"
    read -r _ x y w h <<<"$geometry"
    ((x < x0)) && x0=$x
    ((y < y0)) && y0=$y
    ((x + w > x1)) && x1=$((x + w))
    ((y + h > y1)) && y1=$((y + h))
  done
  shot_box "$name" "$x0" "$y0" $((x1 - x0)) $((y1 - y0))
}

# Screenshot of the screen's box X Y W H as $1-LANG.png.
shot_box() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 i
  for i in 1 2 3 4 5 6 7 8; do
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$dir/shot.png"
    if [ -f "$dir/shot.prev.png" ] && cmp -s "$dir/shot.png" "$dir/shot.prev.png"; then break; fi
    mv "$dir/shot.png" "$dir/shot.prev.png"
    sleep 0.2
  done
  [ -f "$dir/shot.png" ] || mv "$dir/shot.prev.png" "$dir/shot.png"
  convert "$dir/shot.png" -strip -define png:compression-level=9 "$shots/$name-$lang.png"
  rm -f "$dir/shot.png" "$dir/shot.prev.png"
}

# The tray menu as the tray host draws it, opened with a right click on the
# icon and closed with Escape. The host's plugins are not on the
# accessibility bus; the panel is this run's own: 26 px along the top with the
# systray alone at its left end, and Korvane's its only icon.
tray_menu_shot() {
  local menu x y w h
  xdotool mousemove 13 13 click 3
  menu=$(probe menu) || fail "the tray host drew no menu"
  read -r _ x y w h <<<"$menu"
  shot_box tray-menu 0 0 $((x + w + 8)) $((y + h + 8))
  xdotool key Escape
  probe menu-closed || fail "the tray menu did not close"
}

# Picks language $1 from the language button's menu. The menu is a popup,
# which Qt leaves out of the accessibility tree: its items are reached with
# the keyboard, in the order of the program's language list.
menu_languages=$(probe languages "$src")
switch_language() {
  local code keys=()
  for code in $menu_languages; do
    keys+=(Down)
    [ "$code" = "$1" ] && break
  done
  [ "$code" = "$1" ] || fail "no language $1 in the menu"
  click "$(t tooltip.changeLanguage)"
  probe menu >/dev/null || fail "no language menu"
  xdotool key --delay 50 "${keys[@]}" Return
  lang=$1
  within 10 shows "$(t tooltip.changeLanguage)" || fail "the window does not speak $1"
}

proxy() { gsettings get "org.gnome.system.proxy${2:+.$2}" "$1"; }
engine_pids() { ps -o pid= -o comm= --ppid "$korvane_pid" | awk '$2 == "sing-box" {print $1}'; }
no_engine() { [ -z "$(engine_pids)" ]; }
not_running() { ! kill -0 "$1" 2>/dev/null; }

# The desktop proxy points at the running engine, and a page comes through it.
proxied() {
  [ "$(proxy mode)" = "'manual'" ] || return 1
  local engine port
  engine=$(engine_pids)
  [ -n "$engine" ] || fail "no engine runs"
  [ -n "$engine" ] || return 1
  [ "$(proxy host http)" = "'127.0.0.1'" ] && [ "$(proxy host https)" = "'127.0.0.1'" ] || return 1
  port=$(proxy port http)
  [ "$(proxy port https)" = "$port" ] || return 1
  ss -Hltnp "sport = :$port" | grep -q "pid=$engine," || return 1
  curl -sf --max-time 10 --noproxy '' -x "http://127.0.0.1:$port" "$web_url/page.html" >"$dir/fetched" &&
    cmp -s "$dir/fetched" "$dir/www/page.html"
}
unproxied() { [ "$(proxy mode)" = "'none'" ] && no_engine; }

start_korvane() {
  "$korvane" >>"$dir/korvane.log" 2>&1 &
  korvane_pid=$!
}
# Waits for the client to end and checks its exit status.
ended_with() {
  local status=0
  wait "$korvane_pid" || status=$?
  korvane_pid=""
  [ "$status" -eq "$1" ] || fail "korvane ended with $status, not $1"
}

# ---- the desktop around the program
step "display, keyring, accessibility bus, tray host"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
within 20 grep -q . "$dir/display" || fail "Xvfb did not start"
display_number=$(cat "$dir/display")
export DISPLAY=:$display_number
# The services the bus starts on demand (xfconfd, a notification daemon)
# draw on this display.
dbus-update-activation-environment DISPLAY
gnome-keyring-daemon --foreground --components=secrets --unlock <<<"korvane-e2e" >"$dir/keyring.log" 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$dir/atspi.log" 2>&1 &
pids+=($!)
panel_config=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$panel_config"
cp "$src/tests/support/xfce4-panel.xml" "$panel_config/xfce4-panel.xml"
# The notification daemon the bus starts, when there is one, shows its
# bubbles in the corner away from the window.
mkdir -p "$XDG_CONFIG_HOME/dunst"
printf '[global]\norigin = bottom-left\noffset = 8x8\nwidth = 300\n' >"$XDG_CONFIG_HOME/dunst/dunstrc"
xfce4-panel --disable-wm-check >"$dir/panel.log" 2>&1 &
pids+=($!)
bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" 2>/dev/null | grep -q "boolean true"
}
tray_host() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q "boolean true"
}
within 30 bus_has org.freedesktop.secrets || fail "the keyring daemon did not come up"
within 30 bus_has org.a11y.Bus || fail "the accessibility bus did not come up"
within 30 tray_host || fail "the tray host did not come up"

step "development service, v2ray, a web server; the development engine as sing-box"
# shellcheck source=scripts/local-stack.sh
. "$src/scripts/local-stack.sh"
mkdir -p "$dir/feed"
local_stack_start "$build" --feed "$dir/feed" || fail "the local stack did not start"
head -c 20000 /dev/urandom | base64 >"$dir/www/page.html"
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$dir/www" 0 >"$dir/web.log" 2>&1 &
pids+=($!)
within 10 grep -q "^Serving HTTP" "$dir/web.log" || fail "the web server did not start"
web_url=http://127.0.0.1:$(sed -n 's/^Serving HTTP on 127.0.0.1 port \([0-9]*\).*/\1/p' "$dir/web.log")
export KORVANE_DEV_BACKEND_URL=$LOCAL_STACK_URL KORVANE_DEV_METRICS_URL=$LOCAL_STACK_URL
export KORVANE_DEV_RELEASE_API_BASE=$LOCAL_STACK_URL KORVANE_DEV_CA_FILE=$LOCAL_STACK_CA
export KORVANE_DEV_SINGLE_INSTANCE_ID=net.korvane.test.e2e.$variant.$$
export PATH=$build/tools/devengine/bin:$PATH
[ "$(proxy mode)" = "'none'" ] || fail "the private desktop starts with proxy mode $(proxy mode)"

# ---- sign in
step "sign in as the demo account"
start_korvane
within 30 shows "$(t ui.login.button)" || fail "no sign-in page"
if [ "$variant" = user ]; then
  for l in fa $extra_languages en; do
    [ "$l" = fa ] || switch_language "$l"
    shot login
    click "$(t ui.login.createAccount)"
    within 10 shows "$(t ui.signup.button)" || fail "no sign-up page"
    shot signup
    click "$(t ui.signup.login)"
    within 10 shows "$(t ui.login.button)" || fail "no way back to the sign-in page"
  done
  [ "$lang" = fa ] || switch_language fa
fi
click "$(t ui.login.username.placeholder)"
xdotool type --delay 20 demo
click "$(t ui.login.password.placeholder)"
xdotool type --delay 20 demopass2026
xdotool key Return
within 30 shows "$(t ui.logout)" || fail "no dashboard after signing in"

# The pages of one language while idle: the dashboard, the App VPN manager
# (its button shows in App VPN mode, two taps of the mode button on from
# proxy mode, and back) and the subscription page.
idle_pages() {
  shot dashboard-idle
  click "$(t tooltip.proxy)"
  click "$(t tooltip.tunnel)"
  click "$(t tooltip.selectApp)"
  shot appvpn "$(t ui.appvpn.window.title)"
  read -r appvpn_window _ <<<"$(probe window "$(t ui.appvpn.window.title)")"
  probe close "$appvpn_window"
  probe window-hidden "$(t ui.appvpn.window.title)" || fail "the App VPN manager did not close"
  click "$(t tooltip.split)"
  within 10 shows "$(t tooltip.proxy)" || fail "the mode button does not come back to proxy mode"
  click "$(t ui.buy)"
  within 20 shows "$(t ui.back)" || fail "no subscription page"
  shot subscription
  click "$(t ui.back)"
  within 10 shows "$(t ui.logout)" || fail "no way back from the subscription page"
}
[ "$variant" = user ] && idle_pages

# ---- connect
step "connect with the power button"
click "$(t ui.status.inactive)"
within 30 proxied || fail "the desktop proxy is not Korvane's after connecting: mode $(proxy mode)"

if [ "$variant" = kill ]; then
  step "SIGKILL while connected"
  engine=$(engine_pids)
  [ -n "$engine" ] || fail "no engine runs"
  kill -9 "$korvane_pid"
  ended_with 137
  # Generous against a loaded machine; the engine sees its parent go at once.
  within 5 not_running "$engine" || fail "the engine outlived its client by more than 5 s"
  [ "$(proxy mode)" = "'manual'" ] || fail "nothing was left to give back: mode $(proxy mode)"
  [ -f "$XDG_STATE_HOME/korvane/proxy-journal.json" ] || fail "no proxy journal after the kill"
  step "the next start gives the desktop its proxy back"
  start_korvane
  within 30 shows "$(t ui.logout)" || fail "the stored session did not open the dashboard"
  [ "$(proxy mode)" = "'none'" ] || fail "proxy mode $(proxy mode) after the next start"
  [ ! -e "$XDG_STATE_HOME/korvane/proxy-journal.json" ] || fail "the journal is still there"
  grep -q "gave back the desktop proxy" "$dir/korvane.log" || fail "the log does not say that the proxy was given back"
  probe tray-click "$korvane_pid" "$(t tray.quit)"
  ended_with 0
  exit 0
fi

# ---- the traffic, as the window shows it
step "the side panel's download total leaves 0 B"
downloaded() {
  local total
  total=$(probe name-beside "$app" "$(t ui.downVolume)") || return 1
  [ -n "$total" ] && [ "$total" != "0 B" ]
}
click "$(t tooltip.more)"
within 20 downloaded || fail "the download total stayed $(probe name-beside "$app" "$(t ui.downVolume)")"
shot dashboard-connected
tray_menu_shot

# ---- the tray
step "disconnect and connect from the tray menu; switch the language"
probe tray-click "$korvane_pid" "$(t tray.disconnect)"
within 15 unproxied || fail "after the tray's disconnect: proxy mode $(proxy mode), engine $(engine_pids)"
click "$(t tooltip.more)"
# English last: it is the language the rest of the run speaks.
for l in $extra_languages en; do
  switch_language "$l"
  idle_pages
done
probe tray-click "$korvane_pid" "$(t tray.connect)"
within 30 proxied || fail "after the tray's connect: proxy mode $(proxy mode)"
click "$(t tooltip.more)"
within 20 downloaded || fail "the download total stayed 0 B after the tray's connect"
for l in en $extra_languages; do
  [ "$l" = "$lang" ] || switch_language "$l"
  shot dashboard-connected
  tray_menu_shot
done
[ "$lang" = en ] || switch_language en

# ---- the window to the tray, a second start, quit
step "close to the tray, a second start, quit from the tray"
read -r main_window _ <<<"$(probe window Korvane)"
probe close "$main_window"
probe window-hidden Korvane || fail "closing did not hide the window"
kill -0 "$korvane_pid" || fail "closing the window ended the program"
second=0
"$korvane" >"$dir/second.log" 2>&1 || second=$?
[ "$second" -eq 0 ] || fail "the second start ended with $second"
probe window Korvane >/dev/null || fail "the second start did not show the first one's window"
[ "$(proxy mode)" = "'manual'" ] || fail "the connection did not outlast the window: $(proxy mode)"
engine=$(engine_pids)
[ -n "$engine" ] || fail "no engine runs"
probe tray-click "$korvane_pid" "$(t tray.quit)"
ended_with 0
[ "$(proxy mode)" = "'none'" ] || fail "after quitting: proxy mode $(proxy mode)"
not_running "$engine" || fail "the engine $engine outlived the quit"
grep -q "\[shutdown\] cleanup done" "$dir/korvane.log" || fail "no clean shutdown in the log"

# ---- an update on offer
step "the update prompt at the next start"
repo=$(sed -n 's/^KORVANE_RELEASE_REPO:STRING=//p' "$build/CMakeCache.txt")
feed=$dir/feed/$repo
mkdir -p "$feed/assets"
asset="korvane-linux-amd64.zip"
echo "not installed by this test" >"$feed/assets/$asset"
sha256sum "$feed/assets/$asset" | sed "s|  .*|  $asset|" >"$feed/assets/$asset.sha256"
printf '{"tag_name":"v9.0.0","html_url":"%s/releases/v9.0.0","assets":[{"name":"%s"},{"name":"%s.sha256"}]}' \
  "$LOCAL_STACK_URL" "$asset" "$asset" >"$feed/release.json"
# Declined in English; in Persian, quit from the tray with the prompt open.
for l in en fa; do
  start_korvane
  within 30 shows "$(t ui.logout)" || fail "the stored session did not open the dashboard"
  probe window "$(t update.dialog.title)" >/dev/null || fail "no update prompt"
  shot update Korvane "$(t update.dialog.title)"
  if [ "$l" = en ]; then
    click No "push button"
    probe window-hidden "$(t update.dialog.title)" || fail "the update prompt stayed open after No"
    switch_language fa
  fi
  probe tray-click "$korvane_pid" "$(t tray.quit)"
  ended_with 0
done

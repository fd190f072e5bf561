#!/usr/bin/env bash
# Builds the Debian package in a packaged tree of its own, checks what it holds
# and declares, validates its desktop entry and metainfo, and installs, starts
# and removes it inside a private mount and network namespace, over an overlay
# of the root file system, so the machine's own files are never touched.
#
# deb_e2e_test.sh SOURCE_DIR TREE_DIR JOBS WERROR VERSION APP_ID
set -euo pipefail
trap 'echo "FAIL: unexpected error at line $LINENO" >&2' ERR
src=$1 tree=$2 jobs=$3 werror=$4 version=$5 app_id=$6

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing into a private namespace needs root" >&2
  exit 77
fi

scratch=$(mktemp -d "${tree%/}.scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One packaged tree, kept beside the test's build so that reruns are
# incremental; the package is built as a release would build it.
step "build the packaged tree in $tree"
cmake -S "$src" -B "$tree" -G Ninja -DKORVANE_PACKAGED=ON -DKORVANE_BUILD_TESTS=OFF \
  -DKORVANE_WERROR="$werror" -DKORVANE_EMBED_ENGINE= >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "configure"; }
cmake --build "$tree" --parallel "$jobs" || fail "build"
rm -f "$tree"/korvane_*.deb
(cd "$tree" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
grep -q 'kPackaged = true;' "$tree/src/buildinfo/generated/buildinfo/settings_values.hpp" ||
  fail "the packaged tree is not built as packaged"
deb=$tree/korvane_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb; made: $(ls "$tree"/*.deb 2>/dev/null)"

step "contents"
# Every file the package holds, and nothing else: no engine, no test tool.
expected=(
  ./usr/bin/korvane
  "./usr/share/applications/$app_id.desktop"
  "./usr/share/metainfo/$app_id.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
dpkg-deb -c "$deb" >"$scratch/contents"
actual=$(awk '$1 !~ /^d/ {print $6}' "$scratch/contents" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$want" ] || fail "files differ from the expected set:
$(diff <(echo "$want") <(echo "$actual"))"
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/korvane$' "$scratch/contents" ||
  fail "/usr/bin/korvane is not a root-owned 0755 file: $(grep usr/bin/korvane "$scratch/contents")"

dpkg-deb -x "$deb" "$scratch/root"
for size in 16 22 24 32 48 64 128 256; do
  dims=$(file -b "$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  case $dims in
    *"PNG image data, $size x $size,"*) ;;
    *) fail "the $size px icon is $dims" ;;
  esac
done

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
dep_names=" $(echo "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | tr '\n' ' ') "
for pkg in qt6-wayland libqt6svg6; do
  [[ $dep_names == *" $pkg "* ]] || fail "Depends lacks $pkg"
done
[[ $dep_names == *" libqt6"* ]] || fail "Depends names no Qt library"
# The dependencies follow from the executable's shared libraries: each one it
# needs belongs to a package that Depends names.
while read -r lib; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ && !p {p = $NF} END {print p}')
  [ -n "$path" ] || fail "$lib, needed by korvane, is not on this machine"
  owner=$({ dpkg -S "$path" || dpkg -S "$(readlink -f "$path")"; } 2>/dev/null | sed -n '1s/:.*//p')
  [[ $dep_names == *" $owner "* ]] || fail "$lib comes from $owner, which Depends does not name"
done < <(readelf -d "$scratch/root/usr/bin/korvane" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
description=$(field Description | tr -s ' \n' '  ')
[[ $description == *"install sing-box so that it is on the search path"* ]] ||
  fail "the description does not say that sing-box must be on the search path: $description"

step "desktop entry and metainfo"
desktop=$scratch/root/usr/share/applications/$app_id.desktop
metainfo=$scratch/root/usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"
grep -qx 'Exec=korvane' "$desktop" || fail "the desktop entry does not start korvane"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not name the desktop entry"
[ "$(grep -c '<caption>' "$metainfo")" -eq "$(grep -c '<screenshot[ >]' "$metainfo")" ] ||
  fail "a screenshot has no caption"

step "install, start and remove in a private namespace"
host_had=$(dpkg-query -W -f='${Status}' korvane 2>/dev/null || true)
cp "$deb" "$scratch/korvane.deb"
mkdir "$scratch/mnt"
unshare --mount --net --fork bash -s "$scratch" <<'INNER' || fail "inside the namespace"
set -euo pipefail
trap 'echo "FAIL: unexpected error in the namespace at line $LINENO" >&2' ERR
scratch=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mount --make-rprivate /
mnt=$scratch/mnt
mount -t tmpfs tmpfs "$mnt"
mkdir "$mnt/upper" "$mnt/work" "$mnt/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$mnt/upper,workdir=$mnt/work" "$mnt/root"
root=$mnt/root
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
ip link set lo up
cp "$scratch/korvane.deb" "$root/tmp/"

chroot "$root" env DEBIAN_FRONTEND=noninteractive dpkg -i /tmp/korvane.deb >"$scratch/dpkg-i.log" 2>&1 ||
  { cat "$scratch/dpkg-i.log"; fail "dpkg -i"; }
[ "$(chroot "$root" dpkg-query -W -f='${Status}' korvane)" = "install ok installed" ] || fail "not installed"
[ -x "$root/usr/bin/korvane" ] || fail "no /usr/bin/korvane after dpkg -i"

# A user's start, as an unprivileged user with a home of its own and nothing
# that reaches out of the namespace.
mkdir -m 0700 "$root/tmp/home"
chown 65534:65534 "$root/tmp/home"
chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home LANG=C.UTF-8 \
  XDG_CONFIG_HOME=/tmp/home/.config XDG_CACHE_HOME=/tmp/home/.cache XDG_STATE_HOME=/tmp/home/.local/state \
  XDG_RUNTIME_DIR=/tmp/home QT_QPA_PLATFORM=offscreen GSETTINGS_BACKEND=memory KORVANE_AUTO_UPDATE=0 \
  /usr/bin/korvane >"$scratch/korvane.log" 2>&1 &
pid=$!
# Started means: its start-up line is written and SIGINT and SIGTERM are
# taken by its shutdown task (or it has already ended by itself).
started() {
  grep -q '\[startup\]' "$scratch/korvane.log" || return 1
  local blocked
  blocked=$(awk '/^SigBlk:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 0
  [ -z "$blocked" ] || (((0x$blocked & 0x4002) == 0x4002))
}
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  started && break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  wait "$pid" || true
  cat "$scratch/korvane.log"
  fail "korvane did not end within 10 s of SIGTERM"
fi
status=0
wait "$pid" || status=$?
cat "$scratch/korvane.log"
[ "$status" -eq 0 ] || fail "korvane ended with status $status"
grep -q '\[startup\] running as user' "$scratch/korvane.log" || fail "korvane did not log its start-up"

chroot "$root" dpkg -r korvane >"$scratch/dpkg-r.log" 2>&1 || { cat "$scratch/dpkg-r.log"; fail "dpkg -r"; }
[ ! -e "$root/usr/bin/korvane" ] || fail "/usr/bin/korvane is left after dpkg -r"
[ -z "$(chroot "$root" dpkg -L korvane 2>/dev/null)" ] || fail "dpkg still lists korvane's files"
INNER

# Nothing of it reached the machine.
[ "$(dpkg-query -W -f='${Status}' korvane 2>/dev/null || true)" = "$host_had" ] ||
  fail "the machine's package database changed"
if [ -z "$host_had" ] && [ -e /usr/bin/korvane ]; then fail "/usr/bin/korvane appeared on the machine"; fi
echo "PASS"

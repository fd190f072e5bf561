#!/usr/bin/env bash
# Installs every Debian 12 package Korvane needs to build, test and run its demo,
# then checks that every outside program listed in scripts/programs.txt starts
# and finds its libraries (also when nothing had to be installed).
# The lists are scripts/packages/*.txt (one package a line, # comments).
# Safe to run again: only missing packages are installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here"/packages/*.txt | grep -v '^$' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Debian package that ships a shared library, by the naming rule
# (libfoo.so.3 -> libfoo3, libfoo-0.so.3 -> libfoo-0-3) when the archive has
# it; otherwise a description of what is missing.
package_for_library() {
  local lib=${1##*/} base version name
  base=${lib%%.so.*}
  version=${lib#*.so.}
  version=${version%%.*}
  if [ "$base" != "$lib" ] && [ -n "$version" ]; then
    name=$(printf '%s' "$base" | tr 'A-Z_' 'a-z-')
    if [[ "$name" =~ [0-9]$ ]]; then name="$name-$version"; else name="$name$version"; fi
    if apt-cache show --no-all-versions "$name" >/dev/null 2>&1; then
      echo "$name"
      return
    fi
  fi
  echo "the package that provides $1"
}

failures=()
fail() { failures+=("$1"); }

while read -r program package options; do
  [ -n "${program:-}" ] || continue
  case "$program" in \#*) continue ;; esac
  printf '%s\n' "${wanted[@]}" | grep -qxF "$package" ||
    fail "$program: its package $package is not in scripts/packages/*.txt"
  if [[ "$program" == /* ]]; then path=$program; else path=$(command -v "$program" || true); fi
  if [ -z "$path" ] || [ ! -e "$path" ]; then
    fail "$program: not found; install package $package"
    continue
  fi
  libs=$(ldd "$path" 2>/dev/null | awk '/=> not found/ {print $1}' || true)
  if [ -n "$libs" ]; then
    for lib in $libs; do fail "$program: cannot load $lib; install $(package_for_library "$lib")"; done
    continue
  fi
  [ -n "${options:-}" ] || continue
  mapfile -d '' args < <(printf '%s' "$options" | xargs printf '%s\0')
  if ! out=$(timeout 10 "$path" "${args[@]}" </dev/null 2>&1 >/dev/null); then
    lib=$(printf '%s' "$out" | sed -n 's/.*error while loading shared libraries: \([^:]*\):.*/\1/p' | head -1)
    if [ -n "$lib" ]; then
      fail "$program: cannot load $lib; install $(package_for_library "$lib")"
    else
      fail "$program $options: did not answer (package $package): $(printf '%s' "$out" | head -c 300)"
    fi
  fi
done <"$here/programs.txt"

if [ ${#failures[@]} -gt 0 ]; then
  echo "deps: outside programs that do not run:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi

#!/bin/bash
# Runs inside a clean Debian 12 root (see scripts/test-packages), as a user
# of the packages would: apt installs the five packages, every face is used
# with no variable set, then apt purges them and nothing of theirs is left.
#   smoke.sh DEB_DIR EXAMPLE.wav
set -euo pipefail
debs=$1 example=$2
export DEBIAN_FRONTEND=noninteractive
packages=(libans0 libans-dev ans-tools ans-plugins python3-ans)
work=$(mktemp -d)
# Everything but the system's changing state, to find what is left behind.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune \
    -o -print | sort
}
snapshot >"$work/before"

echo "-- apt install ${packages[*]}"
apt-get install -y -q --no-install-recommends "$debs"/*.deb >"$work/apt.log" ||
  { cat "$work/apt.log"; exit 1; }
for package in "${packages[@]}"; do dpkg -s "$package" >/dev/null; done

echo "-- ans-denoise on the example"
ans-denoise -q -d -30 "$example" "$work/clean.wav"
[ "$(soxi -s "$work/clean.wav")" = "$(soxi -s "$example")" ]

echo "-- python3 -c 'import ans' with the library from libans0"
python3 - <<'PY'
import numpy, os, ans
from ans import _library
clean = ans.denoise(numpy.zeros(4800, numpy.float32), 48000)
assert clean.shape == (4800,)
maps = open("/proc/self/maps").read()
assert "/usr/lib/x86_64-linux-gnu/libans.so.0" in maps or "/lib/x86_64-linux-gnu/libans.so.0" in maps, maps
PY
! find /usr/lib/python3 -name 'libans*' | grep .

echo "-- a C program built with pkg-config"
cat >"$work/use.c" <<'C'
#include <ans.h>
#include <stdio.h>
int main(void) {
    float block[480] = {0};
    ansHandle engine = ansInit(480, 1, 48000, ANS_DEPTH_DEFAULT_DB, 0);
    if (!engine) return 1;
    ansProcess(engine, block, block);
    ansRelease(engine);
    puts("libans works");
    return 0;
}
C
cc -Wall -Werror "$work/use.c" -o "$work/use" $(pkg-config --cflags --libs ans)
"$work/use"

echo "-- the plugins: listplugins, lv2ls, sox"
# ladspa-sdk's own tools search no folder by default: LADSPA_PATH, as for
# any plugin. sox and the LV2 hosts find ours with no variable.
LADSPA_PATH=/usr/lib/ladspa listplugins | grep -q 'ans_mono'
lv2ls | grep -qx urn:ans:lv2:mono
lv2ls | grep -qx urn:ans:lv2:stereo
env -u LADSPA_PATH sox "$example" "$work/sox.wav" ladspa -l ans ans_mono -30
[ "$(soxi -s "$work/sox.wav")" = "$(soxi -s "$example")" ]

echo "-- manual pages and completion"
man -w ans-denoise ans-live
man -w 3 ans
bash -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader ans-denoise; complete -p ans-denoise
  _completion_loader ans-live; complete -p ans-live' >/dev/null
ans-live --help >/dev/null

echo "-- apt purge"
for package in "${packages[@]}"; do dpkg -L "$package"; done | grep -vx '/\.' | sort -u >"$work/ours"
apt-get purge -y -q "${packages[@]}" >"$work/purge.log" || { cat "$work/purge.log"; exit 1; }
owned() {  # a package lists it, under /usr or (not yet merged) without
  dpkg -S "$1" >/dev/null 2>&1 || dpkg -S "${1#/usr}" >/dev/null 2>&1
}
left=$(while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && owned "$path" && continue
  echo "$path"
done <"$work/ours")
# Files that appeared since the start, belong to no package and carry our
# names (byte code, unit links, state of maintainer scripts) are left over
# too. Unowned files of the packages ours pulled in (made by their scripts)
# are theirs.
snapshot >"$work/after"
new=$(comm -13 "$work/before" "$work/after" |
  grep -E '(^|/)(lib)?ans([-_.][^/]*)?(/|$)' |
  while read -r path; do owned "$path" || echo "$path"; done || true)
if [ -n "$left$new" ]; then
  echo "purge left these behind:"; printf '%s\n' $left $new
  exit 1
fi
echo "-- purged; nothing of the packages is left"

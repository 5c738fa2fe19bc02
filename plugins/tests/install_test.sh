#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the plugins land
# in lib/ladspa and lib/lv2 and load there with the installed library.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/ladspa/ans.so lib/lv2/ans.lv2/ans.so lib/lv2/ans.lv2/manifest.ttl lib/lv2/ans.lv2/ans.ttl; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
for so in "$prefix"/lib/ladspa/ans.so "$prefix"/lib/lv2/ans.lv2/ans.so; do
  resolved=$(ldd "$so" | awk '$1 ~ /^libans\.so/ {print $3}')
  case $resolved in
    "$prefix"/*) ;;
    *) echo "$so finds libans at '$resolved', not in the prefix"; exit 1 ;;
  esac
done
LADSPA_PATH=$prefix/lib/ladspa analyseplugin ans.so | grep -q 'Plugin Label: "ans_stereo"'
LV2_PATH=$prefix/lib/lv2 lv2ls | grep -q urn:ans:lv2:stereo
echo "plugins installed and loadable under $prefix"

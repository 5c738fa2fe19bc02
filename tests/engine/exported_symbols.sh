#!/usr/bin/env bash
# Fails when the shared library exports anything but the four API functions.
set -euo pipefail
lib=$1
exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort)
expected=$(printf '%s\n' ansInit ansProcess ansRelease ansSet)
if [ "$exported" != "$expected" ]; then
  echo "unexpected exports from $lib:"; diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libans.so.0" ] || { echo "SONAME is '$soname', expected libans.so.0"; exit 1; }
echo "exports: $(echo $exported); SONAME $soname"

#!/usr/bin/env bash
# Fails when the shared library exports anything but the four API functions,
# or when one of them is not defined in the API's source with its body in the
# library's floating-point environment (a CLibraryFpScope first).
set -euo pipefail
lib=$1 api=$2
exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort)
expected=$(printf '%s\n' ansInit ansProcess ansRelease ansSet)
if [ "$exported" != "$expected" ]; then
  echo "unexpected exports from $lib:"; diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi
for name in $exported; do
  first=$(awk -v name="$name" '
    $0 ~ "^ANS_API .*[ *]" name "\\(" { inside = 1; next }
    inside && /^\}/ { exit }
    inside && !/^ *\/\// && !/^ +[a-z].*[,]$/ && !/^ +[a-zA-Z].*\) \{$/ { print; exit }
  ' "$api")
  if [[ "$first" != "    const CLibraryFpScope scope;" ]]; then
    echo "$name in $api does not begin with 'const CLibraryFpScope scope;' (found: '$first')"
    exit 1
  fi
done
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libans.so.0" ] || { echo "SONAME is '$soname', expected libans.so.0"; exit 1; }
echo "exports: $(echo $exported), each in the library's floating-point environment; SONAME $soname"

#!/usr/bin/env bash
# Fails when the shared library exports anything but the API functions, each
# in its symbol version node (the four original ones in ANS_0, the additions
# in ANS_1), or when one of them is not defined in the API's source with its
# body in the library's floating-point environment (a CLibraryFpScope first).
set -euo pipefail
lib=$1 api=$2
versioned=$(nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | sort)
expected=$(printf '%s\n' ansInit@@ANS_0 ansProcess@@ANS_0 ansRelease@@ANS_0 ansSet@@ANS_0 \
  ansSetMode@@ANS_1 | sort)
if [ "$versioned" != "$expected" ]; then
  echo "unexpected exports from $lib:"; diff <(echo "$expected") <(echo "$versioned") || true
  exit 1
fi
exported=$(echo "$versioned" | sed 's/@.*//')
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
echo "exports: $(echo $versioned), each in the library's floating-point environment; SONAME $soname"

#!/usr/bin/env bash
# Fails when the shared library exports anything but the API functions, each
# in its symbol version node (the four original ones in ANS_0, the additions
# in ANS_1), or when one of them is not defined in the API's source with its
# body in the library's floating-point environment (a CLibraryFpScope first).
# A Windows DLL has no version nodes: its export table (read with the
# target's objdump) must hold the same names, the DLL must call itself
# ans.dll and import no compiler runtime DLL, since the runtime is linked in.
#   exported_symbols.sh LIBRARY API_SOURCE [OBJDUMP]
set -euo pipefail
lib=$1 api=$2 objdump=${3:-objdump}
expected=$(printf '%s\n' ansInit@@ANS_0 ansProcess@@ANS_0 ansRelease@@ANS_0 ansSet@@ANS_0 \
  ansSetMode@@ANS_1 | sort)
if [[ "$lib" == *.dll ]]; then
  dump=$("$objdump" -p "$lib")
  expected=$(sed 's/@.*//' <<<"$expected")
  versioned=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' <<<"$dump" |
    sort)
  soname=$(sed -n 's/^Name\s\+[0-9a-f]\+ \(.*\)/\1/p' <<<"$dump")
  runtime=$(sed -n 's/^\s*DLL Name: \(.*\)/\1/p' <<<"$dump" | grep -iE 'libstdc|libgcc|pthread' || true)
  [ -z "$runtime" ] || { echo "the DLL needs runtime DLLs: $(echo $runtime)"; exit 1; }
  wanted_name=ans.dll
else
  versioned=$(nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | sort)
  soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  wanted_name=libans.so.0
fi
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
[ "$soname" = "$wanted_name" ] || { echo "the library calls itself '$soname', expected $wanted_name"; exit 1; }
echo "exports: $(echo $versioned), each in the library's floating-point environment; $soname"

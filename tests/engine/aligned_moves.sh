#!/usr/bin/env bash
# Fails when the DLL's code holds an aligned vector move (movaps, movapd,
# movdqa, in SSE or VEX form). Win64 aligns the stack to 16 bytes only, and
# GCC may spill a 32-byte AVX register there with an aligned move, which
# faults; the build has the assembler write every such move unaligned, and
# this checks that it did.
#   aligned_moves.sh OBJDUMP DLL
set -euo pipefail
objdump=$1 dll=$2
moves=$("$objdump" -d --no-show-raw-insn "$dll" | grep -E '\s(v?movap[sd]|v?movdqa)\s' || true)
if [ -n "$moves" ]; then
  echo "aligned vector moves in $dll:"; head -n 20 <<<"$moves"
  exit 1
fi
echo "no aligned vector move in $dll"

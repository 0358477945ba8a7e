#!/usr/bin/env bash
# The object compiled for AVX2 may define no shared code but that of the
# AVX2 and SSE4.2 instruction sets (their templates carry the set in their
# names). A weak definition of anything else, say an inline helper the
# compiler kept out of line, could be picked by the linker for the
# baseline's callers too, and crash on a CPU without AVX2. Local symbols
# (a sanitizer's module constructor, say) are the object's own and safe.
set -euo pipefail
object=""
for o in "$@"; do
  case "$o" in *CurvesAvx2.cpp.o) object="$o" ;; esac
done
if [ -z "$object" ]; then
  echo "no AVX2 object in this build (not x86-64): nothing to check"
  exit 0
fi
strays=$(nm -C --defined-only "$object" | awk '$2 ~ /^[WVu]$/' | cut -d' ' -f3- \
  | grep -v -E 'avx2|sse4_2|^DW\.ref\.__gxx_personality_v0$' || true)
if [ -n "$strays" ]; then
  echo "the AVX2 object defines shared code of no instruction set of its own:"
  echo "$strays"
  exit 1
fi
echo "$(basename "$object"): only AVX2 and SSE4.2 code is shared"

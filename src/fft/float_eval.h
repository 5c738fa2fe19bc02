#pragma once

// Every float expression is evaluated in float. x87 arithmetic keeps wider
// intermediates and gives other bits, so such a build stops here, in every
// file of the arithmetic (through complex.h and float_math.h).
#include <cfloat>

#if FLT_EVAL_METHOD != 0
#error "float expressions not evaluated in float; on 32-bit x86 use -msse2 -mfpmath=sse"
#endif

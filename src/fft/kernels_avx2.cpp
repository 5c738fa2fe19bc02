// Compiled with -mavx2 (never -mfma); used only where the processor has
// AVX2, which vector_kernels.cpp checks. Nothing here runs before that: the
// table is a constant, so this file has no initialiser. Everything else has
// internal linkage, so no AVX2 code can stand in for a shared inline
// function elsewhere.
#include "vector_kernels_impl.h"

extern constexpr VectorKernels kAvx2Kernels =
    KernelBodies<ans_lanes::Avx2>::Make(KernelSet::kAvx2, "avx2");

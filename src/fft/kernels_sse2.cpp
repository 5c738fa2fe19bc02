/*
 * Builds the kernel table from four-float lanes, which need __SSE2__ defined.
 */
#include "vector_kernels_impl.h"

extern constexpr VectorKernels kSse2Kernels =
    KernelBodies<ans_lanes::Sse2>::Make(KernelSet::kSse2, "sse2");

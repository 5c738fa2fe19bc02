/*
 * Builds the kernel table from four-float lanes that exist only on AArch64.
 */
#include "vector_kernels_impl.h"

extern constexpr VectorKernels kNeonKernels =
    KernelBodies<ans_lanes::Neon>::Make(KernelSet::kNeon, "neon");

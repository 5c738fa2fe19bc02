/*
 * Builds the kernel table from one-float lanes, without vector intrinsics.
 */
#include "vector_kernels_impl.h"

// Without extern, a constexpr table would have internal linkage.
extern constexpr VectorKernels kPortableKernels =
    KernelBodies<ans_lanes::Scalar>::Make(KernelSet::kPortable, "portable");

#include "fft/vector_kernels_impl.h"

namespace {
const VectorKernels kSse2 = KernelBodies<ans_lanes::Sse2>::Make("sse2");
}  // namespace

const VectorKernels* Sse2Kernels() { return &kSse2; }

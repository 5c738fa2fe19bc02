// Compiled with -mavx2 (never -mfma); used only where the processor has
// AVX2. Everything here has internal linkage, so no AVX2 code can stand in
// for a shared inline function elsewhere.
#include "fft/vector_kernels_impl.h"

namespace {
const VectorKernels kAvx2 = KernelBodies<ans_lanes::Avx2>::Make("avx2");
}  // namespace

const VectorKernels* Avx2Kernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

#include "fft/vector_kernels.h"

const VectorKernels& PortableKernels() {
    return kPortableKernels;
}

#if defined(ANS_X86_KERNELS)
const VectorKernels* Sse2Kernels() {
    return &kSse2Kernels;
}
const VectorKernels* Avx2Kernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
}
#else
const VectorKernels* Sse2Kernels() {
    return nullptr;
}
const VectorKernels* Avx2Kernels() {
    return nullptr;
}
#endif

namespace {

const VectorKernels& Choose() {
    if (const VectorKernels* avx2 = Avx2Kernels()) return *avx2;
    if (const VectorKernels* sse2 = Sse2Kernels()) return *sse2;
    return PortableKernels();
}

}  // namespace

const VectorKernels& ActiveKernels() {
    static const VectorKernels& active = Choose();
    return active;
}

#include "vector_kernels.h"

#include <initializer_list>

const VectorKernels* KernelsFor(KernelSet set) {
    switch (set) {
        case KernelSet::kPortable:
            return &kPortableKernels;
#if defined(ANS_X86_KERNELS)
        case KernelSet::kSse2:
            return &kSse2Kernels;
#endif
// WebAssembly runs the SSE2 set on its SIMD and has no AVX2.
#if defined(ANS_X86_KERNELS) && !defined(__EMSCRIPTEN__)
        case KernelSet::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
#endif
#if defined(ANS_NEON_KERNELS)
        case KernelSet::kNeon:
            return &kNeonKernels;
#endif
        default:
            return nullptr;
    }
}

namespace {

const VectorKernels& Choose() {
#if defined(ANS_FORCE_KERNEL_SET)
    // A test or benchmark build: the set chosen at configure time, where the
    // processor has it (the tests check that it is the one in use).
    if (const VectorKernels* forced = KernelsFor(KernelSet::ANS_FORCE_KERNEL_SET)) return *forced;
#endif
    for (KernelSet set : {KernelSet::kAvx2, KernelSet::kSse2, KernelSet::kNeon}) {
        if (const VectorKernels* kernels = KernelsFor(set)) return *kernels;
    }
    return *KernelsFor(KernelSet::kPortable);
}

}  // namespace

const VectorKernels& ActiveKernels() {
    static const VectorKernels& active = Choose();
    return active;
}

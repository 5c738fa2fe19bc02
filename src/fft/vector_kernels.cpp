#include "vector_kernels.h"

#include <cstring>
#include <initializer_list>

const VectorKernels& PortableKernels() {
    return kPortableKernels;
}

#if defined(ANS_X86_KERNELS)
const VectorKernels* Sse2Kernels() {
    return &kSse2Kernels;
}
#else
const VectorKernels* Sse2Kernels() {
    return nullptr;
}
#endif
// WebAssembly runs the SSE2 set on its SIMD and has no AVX2.
#if defined(ANS_X86_KERNELS) && !defined(__EMSCRIPTEN__)
const VectorKernels* Avx2Kernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
}
#else
const VectorKernels* Avx2Kernels() {
    return nullptr;
}
#endif
#if defined(ANS_NEON_KERNELS)
const VectorKernels* NeonKernels() {
    return &kNeonKernels;
}
#else
const VectorKernels* NeonKernels() {
    return nullptr;
}
#endif

namespace {

const VectorKernels& Choose() {
#if defined(ANS_FORCE_KERNELS)
    // A test or benchmark build: the set named at configure time, where the
    // processor has it (the tests check that it is the one in use).
    for (const VectorKernels* set :
         {&PortableKernels(), Sse2Kernels(), Avx2Kernels(), NeonKernels()}) {
        if (set != nullptr && std::strcmp(set->name, ANS_FORCE_KERNELS) == 0) return *set;
    }
#endif
    if (const VectorKernels* avx2 = Avx2Kernels()) return *avx2;
    if (const VectorKernels* sse2 = Sse2Kernels()) return *sse2;
    if (const VectorKernels* neon = NeonKernels()) return *neon;
    return PortableKernels();
}

}  // namespace

const VectorKernels& ActiveKernels() {
    static const VectorKernels& active = Choose();
    return active;
}

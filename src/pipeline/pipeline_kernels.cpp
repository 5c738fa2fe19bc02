#include "state/pipeline_kernels.h"

#include <cstring>
#include <initializer_list>

#include "fft/vector_kernels.h"

const PipelineKernels& PortablePipelineKernels() {
    return kPortablePipelineKernels;
}

// Each set where the transforms' set of the same instruction set exists.
#if defined(ANS_X86_KERNELS)
const PipelineKernels* Sse2PipelineKernels() {
    return Sse2Kernels() ? &kSse2PipelineKernels : nullptr;
}
#else
const PipelineKernels* Sse2PipelineKernels() {
    return nullptr;
}
#endif
#if defined(ANS_X86_KERNELS) && !defined(__EMSCRIPTEN__)
const PipelineKernels* Avx2PipelineKernels() {
    return Avx2Kernels() ? &kAvx2PipelineKernels : nullptr;
}
#else
const PipelineKernels* Avx2PipelineKernels() {
    return nullptr;
}
#endif
#if defined(ANS_NEON_KERNELS)
const PipelineKernels* NeonPipelineKernels() {
    return &kNeonPipelineKernels;
}
#else
const PipelineKernels* NeonPipelineKernels() {
    return nullptr;
}
#endif

namespace {

// The transforms choose the instruction set; the pipeline follows them.
const PipelineKernels& Choose() {
    const char* name = ActiveKernels().name;
    for (const PipelineKernels* set :
         {Avx2PipelineKernels(), Sse2PipelineKernels(), NeonPipelineKernels()}) {
        if (set != nullptr && std::strcmp(set->name, name) == 0) return *set;
    }
    return PortablePipelineKernels();
}

}  // namespace

const PipelineKernels& ActivePipelineKernels() {
    static const PipelineKernels& active = Choose();
    return active;
}

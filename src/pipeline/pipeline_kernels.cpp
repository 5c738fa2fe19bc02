#include "pipeline/pipeline_kernels.h"

#include <cstring>
#include <initializer_list>

#include "fft/vector_kernels.h"

#if !defined(ANS_X86_KERNELS)
const PipelineKernels* Sse2PipelineKernels() {
    return nullptr;
}
const PipelineKernels* Avx2PipelineKernels() {
    return nullptr;
}
#endif

namespace {

// The transforms choose the instruction set; the pipeline follows them.
const PipelineKernels& Choose() {
    const char* name = ActiveKernels().name;
    for (const PipelineKernels* set : {Avx2PipelineKernels(), Sse2PipelineKernels()}) {
        if (set != nullptr && std::strcmp(set->name, name) == 0) return *set;
    }
    return PortablePipelineKernels();
}

}  // namespace

const PipelineKernels& ActivePipelineKernels() {
    static const PipelineKernels& active = Choose();
    return active;
}

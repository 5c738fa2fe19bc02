/*
 * Maps a kernel set to its constant pipeline table, giving null where the transforms offer no
 * kernels for that set.
 */
#include "state/pipeline_kernels.h"

#include "fft/vector_kernels.h"

const PipelineKernels* PipelineKernelsFor(KernelSet set) {
    if (KernelsFor(set) == nullptr) return nullptr;
    switch (set) {
        case KernelSet::kPortable:
            return &kPortablePipelineKernels;
#if defined(ANS_X86_KERNELS)
        case KernelSet::kSse2:
            return &kSse2PipelineKernels;
#endif
#if defined(ANS_X86_KERNELS) && !defined(__EMSCRIPTEN__)
        case KernelSet::kAvx2:
            return &kAvx2PipelineKernels;
#endif
#if defined(ANS_NEON_KERNELS)
        case KernelSet::kNeon:
            return &kNeonPipelineKernels;
#endif
        // A set whose case this build's macros leave out also ends here.
        default:
            return nullptr;
    }
}

// The transforms choose the instruction set; the pipeline follows them.
const PipelineKernels& ActivePipelineKernels() {
    // Resolved once, on the first call; the dereference relies on the active set having a case
    // above.
    static const PipelineKernels& active = *PipelineKernelsFor(ActiveKernels().set);
    return active;
}

#include "pipeline/pipeline_kernels_impl.h"

namespace {
constexpr PipelineKernels kSse2 = PipelineBodies<ans_lanes::Sse2>::Make("sse2");
}  // namespace

const PipelineKernels* Sse2PipelineKernels() {
    return &kSse2;
}

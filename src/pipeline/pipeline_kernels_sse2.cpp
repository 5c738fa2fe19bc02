/*
 * Instantiates the shared pipeline bodies on the Sse2 lanes.
 */
#include "pipeline/pipeline_kernels_impl.h"

extern constexpr PipelineKernels kSse2PipelineKernels =
    PipelineBodies<ans_lanes::Sse2>::Make(KernelSet::kSse2, "sse2");

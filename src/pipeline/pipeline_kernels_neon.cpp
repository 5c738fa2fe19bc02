/*
 * Instantiates the shared pipeline bodies on the Neon lanes.
 */
#include "pipeline/pipeline_kernels_impl.h"

extern constexpr PipelineKernels kNeonPipelineKernels =
    PipelineBodies<ans_lanes::Neon>::Make(KernelSet::kNeon, "neon");

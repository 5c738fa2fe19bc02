/*
 * Instantiates the shared pipeline bodies on scalar lanes, one constant table.
 */
#include "pipeline/pipeline_kernels_impl.h"

extern constexpr PipelineKernels kPortablePipelineKernels =
    PipelineBodies<ans_lanes::Scalar>::Make(KernelSet::kPortable, "portable");

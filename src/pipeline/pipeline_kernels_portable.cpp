#include "pipeline/pipeline_kernels_impl.h"

namespace {
constexpr PipelineKernels kPortable = PipelineBodies<ans_lanes::Scalar>::Make("portable");
}  // namespace

const PipelineKernels& PortablePipelineKernels() {
    return kPortable;
}

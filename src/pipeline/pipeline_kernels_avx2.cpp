// Compiled with -mavx2 (never -mfma); used only where the processor has
// AVX2. Everything here has internal linkage, and the table is constant
// data, so no AVX2 code runs before the check.
#include "pipeline/pipeline_kernels_impl.h"

namespace {
constexpr PipelineKernels kAvx2 = PipelineBodies<ans_lanes::Avx2>::Make("avx2");
}  // namespace

const PipelineKernels* Avx2PipelineKernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

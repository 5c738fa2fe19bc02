// Compiled with -mavx2 (never -mfma); used only where the processor has
// AVX2, which fft/vector_kernels.cpp checks. The table is constant data, so
// nothing here runs before that check; everything else has internal linkage.
#include "pipeline/pipeline_kernels_impl.h"

extern constexpr PipelineKernels kAvx2PipelineKernels =
    PipelineBodies<ans_lanes::Avx2>::Make(KernelSet::kAvx2, "avx2");

#pragma once

#include <vector>

#include "state/pipeline_kernels.h"

namespace ans_test {

// Every pipeline kernel set this build and processor can run.
inline std::vector<const PipelineKernels*> PipelineKernelSets() {
    std::vector<const PipelineKernels*> sets = {&PortablePipelineKernels()};
    for (const PipelineKernels* set :
         {Sse2PipelineKernels(), Avx2PipelineKernels(), NeonPipelineKernels()}) {
        if (set != nullptr) sets.push_back(set);
    }
    return sets;
}

}  // namespace ans_test

#pragma once

#include <vector>

#include "state/pipeline_kernels.h"

namespace ans_test {

// Every pipeline kernel set this build and processor can run.
inline std::vector<const PipelineKernels*> PipelineKernelSets() {
    std::vector<const PipelineKernels*> sets;
    for (KernelSet set : kKernelSets) {
        if (const PipelineKernels* kernels = PipelineKernelsFor(set)) sets.push_back(kernels);
    }
    return sets;
}

}  // namespace ans_test

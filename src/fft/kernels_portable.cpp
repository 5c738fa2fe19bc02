#include "fft/vector_kernels_impl.h"

namespace {
const VectorKernels kPortable = KernelBodies<ans_lanes::Scalar>::Make("portable");
}  // namespace

const VectorKernels& PortableKernels() { return kPortable; }

#include <cstdint>
#include <cstring>
#include <limits>

#include "state/noise_suppressor.h"

namespace {

// True when the two blocks of count floats share memory without being the
// same block.
bool OverlapsPartly(const float* a, const float* b, std::size_t count) {
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = count * sizeof(float);
    return x != y && x < y + bytes && y < x + bytes;
}

}  // namespace

void CNoiseSuppressor::ProcessFrame(const float* input, float* output) {
    const std::size_t count =
        static_cast<std::size_t>(m_frameLen) * static_cast<std::size_t>(m_channels);
    // The block is assembled in the caller's output: staging reads each input
    // sample before it writes the output sample of the same index, so the
    // same block in place is safe too. Only an output that overlaps the input
    // otherwise goes through the engine's buffer, since staging would
    // overwrite input samples it has not read yet.
    float* block = OverlapsPartly(input, output, count) ? m_outputBuf : output;
    StageChannels(input, block);
    if (m_mixIsChannel) {
        AnalyseFrame(0);
    } else {
        MixDown();
        AnalyseFrame(-1);
    }
    ComputeBandPowers();
    ComputeGains();
    SpreadGains();

    if (m_useWorkers) {
        DispatchChannels(block);
    } else {
        for (int c = 0; c < m_channels; ++c) {
            if (!m_mixIsChannel) AnalyseFrame(c);
            SynthesiseFrame(block, c);
        }
    }

    if (block != output) std::memcpy(output, block, count * sizeof(float));
    // The count saturates; its readers only ask whether it is 0 or below
    // m_initFrames, so the largest value keeps the steady state.
    if (m_frameCount < std::numeric_limits<int>::max()) ++m_frameCount;
}

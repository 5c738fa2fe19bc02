/*
 * Runs a whole signal through one ans engine in fixed blocks and shifts the result back by one
 * block, so that it lines up with the input. The input is zero-padded to whole blocks, scheduled
 * depth and mode changes go in just before the block they name, and the first output block is
 * dropped at the end. A ModeChange can carry the value modeNamed returns.
 */
#include "reference.h"

#include <ans.h>

#include <algorithm>
#include <stdexcept>

#include "stream_adapter.h"

namespace ans_plugins {

int32_t modeNamed(const std::string& name) {
    if (name == ANS_MODE_DEFAULT_NAME) return ANS_MODE_DEFAULT;
    if (name == ANS_MODE_SPEECH_NAME) return ANS_MODE_SPEECH;
    throw std::runtime_error("unknown mode " + name);
}

std::vector<float> referenceOutput(const std::vector<float>& in, int32_t channels, int32_t rate,
                                   float initialDepth, const std::vector<DepthChange>& changes,
                                   const std::vector<ModeChange>& modes) {
    const auto frame = static_cast<size_t>(blockLength(rate));
    const size_t block = frame * static_cast<size_t>(channels);
    ansHandle engine = ansInit(static_cast<int32_t>(frame), channels, rate, initialDepth, 0);
    if (!engine) throw std::runtime_error("ansInit refused the reference configuration");
    // One block more than the input, to flush the lag.
    const size_t blocks = (in.size() + block - 1) / block + 1;
    // For 1000 mono samples and blocks of 480, blocks is 3 + 1 = 4, so both buffers hold 1920
    // samples.
    std::vector<float> padded(blocks * block, 0.0f), out(blocks * block);
    std::copy(in.begin(), in.end(), padded.begin());
    for (size_t k = 0; k < blocks; ++k) {
        // Changes naming the same block apply in list order, so the last depth wins. One whose
        // block lies past the end is ignored.
        for (const DepthChange& c : changes) {
            if (c.block == k) ansSet(engine, c.depth);
        }
        for (const ModeChange& m : modes) {
            if (m.block == k && ansSetMode(engine, m.mode) != 0)
                throw std::runtime_error("ansSetMode refused the reference's mode");
        }
        ansProcess(engine, &padded[k * block], &out[k * block]);
    }
    ansRelease(engine);
    // Block k + 1 of the output answers block k of the input. In the example 1440 samples remain,
    // cut to 1000.
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(block));
    out.resize(in.size());
    return out;
}

}  // namespace ans_plugins

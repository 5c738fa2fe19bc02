// The library's own output for a whole signal, as the plugins must
// reproduce it: one engine, 10 ms blocks, the engine's one-block lag removed.
#ifndef ANS_PLUGINS_TESTS_REFERENCE_H
#define ANS_PLUGINS_TESTS_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ans_plugins {

struct DepthChange {
    size_t block;  // ansSet before this block
    float depth;
};

struct ModeChange {
    size_t block;  // ansSetMode before this block
    int32_t mode;
};

// out[t] is the engine's answer to in[t] (interleaved, same length); the
// engine is created with initialDepth and gets each change before its block.
// ANS_MODE_DEFAULT or ANS_MODE_SPEECH for its name (ANS_MODE_*_NAME);
// throws for any other name.
int32_t modeNamed(const std::string& name);

std::vector<float> referenceOutput(const std::vector<float>& in, int32_t channels, int32_t rate,
                                   float initialDepth, const std::vector<DepthChange>& changes = {},
                                   const std::vector<ModeChange>& modes = {});

}  // namespace ans_plugins

#endif

/*
 * Feeds interleaved audio through a plugin in runs of chosen sizes and collects its output. The
 * constructor connects the ports once to buffers and control members of this object, so it must
 * stay at its address while the host runs. Each step of process fills the inputs, calls the hook,
 * runs the plugin and copies the output back.
 */
#include "plugin_stream.h"

#include <algorithm>

#include "allocation_counter.h"
#include "plugin_instance.h"

namespace ans_plugins {

PluginStream::PluginStream(PluginHost& host, uint32_t channels, uint32_t maxRun, bool inPlace)
    : host_(host), channels_(channels), in_(channels), out_(channels) {
    for (uint32_t c = 0; c < channels; ++c) {
        out_[c].resize(maxRun);
        // Left empty in place, which is how process knows to write the input into the output
        // buffer.
        if (!inPlace) in_[c].resize(maxRun);
        host.connect(c, inPlace ? out_[c].data() : in_[c].data());
        host.connect(channels + c, out_[c].data());
    }
    host.connect(depthPort(channels), &depth);
    host.connect(latencyPort(channels), &latency);
    host.connect(modePort(channels), &speech);
}

std::vector<float> PluginStream::process(const std::vector<float>& in,
                                         const std::vector<uint32_t>& sizes,
                                         const std::function<void(size_t, size_t)>& beforeRun) {
    const size_t C = channels_, frames = in.size() / C;
    std::vector<float> out(in.size());
    allocationsInRun = 0;
    for (size_t run = 0, at = 0; at < frames; ++run) {
        // Sizes repeat in a cycle and must not exceed maxRun; at least one must be positive, or
        // the loop never ends.
        const size_t n = std::min<size_t>(sizes[run % sizes.size()], frames - at);
        for (size_t c = 0; c < C; ++c) {
            float* port = in_[c].empty() ? out_[c].data() : in_[c].data();
            for (size_t i = 0; i < n; ++i) port[i] = in[(at + i) * C + c];
        }
        if (beforeRun) beforeRun(run, at);
        {
            // Scoped to the run alone, so allocations in the hook are not counted.
            CountAllocations counter;
            host_.run(static_cast<uint32_t>(n));
            allocationsInRun += counter.count();
        }
        for (size_t c = 0; c < C; ++c) {
            for (size_t i = 0; i < n; ++i) out[(at + i) * C + c] = out_[c][i];
        }
        at += n;
    }
    return out;
}

}  // namespace ans_plugins

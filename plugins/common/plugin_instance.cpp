/*
 * Joins a host's numbered ports to a StreamAdapter. Connecting a port only stores its pointer, and
 * the control values are read through those pointers in activate and at the start of each run,
 * before the audio passes through. Both then write the delay to the latency port if it is
 * connected.
 */
#include "plugin_instance.h"

#include <cmath>
#include <new>

namespace ans_plugins {

PluginInstance* PluginInstance::create(double sampleRate, uint32_t channels) {
    // Written as a negated range so that NaN is refused too. The upper bound keeps the rounded
    // rate within int32_t: 2147483646.5 still gives 2147483647.
    if (channels < 1 || channels > kMaxChannels ||
        !(sampleRate >= 1.0 && sampleRate < 2147483647.0)) {
        return nullptr;
    }
    try {
        auto* instance =
            new PluginInstance(static_cast<int32_t>(std::lround(sampleRate)), channels);
        // A rate above ANS_MAX_SAMPLE_RATE leaves the adapter without an engine.
        if (instance->stream_.valid()) return instance;
        delete instance;
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

PluginInstance::PluginInstance(int32_t sampleRate, uint32_t channels)
    : channels_(channels), stream_(sampleRate, static_cast<int32_t>(channels)) {}

void PluginInstance::connect(uint32_t port, float* data) {
    if (port < channels_) {
        in_[port] = data;
    } else if (port < 2 * channels_) {
        out_[port - channels_] = data;
    } else if (port == depthPort(channels_)) {
        depth_ = data;
    } else if (port == latencyPort(channels_)) {
        latency_ = data;
    } else if (port == modePort(channels_)) {
        mode_ = data;
    }
}

void PluginInstance::reportLatency() {
    if (latency_) *latency_ = static_cast<float>(stream_.latency());
}

void PluginInstance::activate() {
    stream_.restart(depth_ ? *depth_ : ANS_DEPTH_DEFAULT_DB, mode_ ? *mode_ : 0.0f);
    reportLatency();
}

void PluginInstance::run(uint32_t samples) {
    if (depth_) stream_.setDepth(*depth_);
    if (mode_) stream_.setMode(*mode_);
    stream_.run(in_, out_, samples);
    reportLatency();
}

}  // namespace ans_plugins

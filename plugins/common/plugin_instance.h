// One plugin instance as both plugin APIs see it: numbered ports, activate,
// run. The port layout is the same for LADSPA and LV2:
//   0 .. C-1     audio inputs
//   C .. 2C-1    audio outputs
//   2C           control input  "Depth (dB)", -90 .. -3, default -20
//   2C+1         control output "latency", in samples
//   2C+2         control input  "Speech mode", a toggle, default off
#ifndef ANS_PLUGINS_PLUGIN_INSTANCE_H
#define ANS_PLUGINS_PLUGIN_INSTANCE_H

#include <cstdint>

#include "stream_adapter.h"

namespace ans_plugins {

constexpr uint32_t kMaxChannels = 2;

inline uint32_t depthPort(uint32_t channels) {
    return 2 * channels;
}
inline uint32_t latencyPort(uint32_t channels) {
    return 2 * channels + 1;
}
inline uint32_t modePort(uint32_t channels) {
    return 2 * channels + 2;
}
inline uint32_t portCount(uint32_t channels) {
    return 2 * channels + 3;
}

class PluginInstance {
  public:
    // nullptr when the rate is one the library cannot run at, or memory is short.
    static PluginInstance* create(double sampleRate, uint32_t channels);

    void connect(uint32_t port, float* data);
    void activate();
    void run(uint32_t samples);

  private:
    PluginInstance(int32_t sampleRate, uint32_t channels);
    void reportLatency();

    uint32_t channels_;
    StreamAdapter stream_;
    const float* in_[kMaxChannels] = {};
    float* out_[kMaxChannels] = {};
    const float* depth_ = nullptr;
    float* latency_ = nullptr;
    const float* mode_ = nullptr;
};

}  // namespace ans_plugins

#endif

// Streams a whole interleaved signal through a PluginHost, one run() per
// entry of a list of run sizes, with per-channel port buffers as hosts have.
#ifndef ANS_PLUGINS_TESTS_PLUGIN_STREAM_H
#define ANS_PLUGINS_TESTS_PLUGIN_STREAM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "plugin_loader.h"
#include "stream_adapter.h"

namespace ans_plugins {

class PluginStream {
  public:
    // Connects every port of host; with inPlace each input shares its
    // output's buffer.
    PluginStream(PluginHost& host, uint32_t channels, uint32_t maxRun, bool inPlace = false);

    // Runs the sizes in turn (cycling) until the signal is used up; before each
    // run, beforeRun(run index, first frame) may change depth or speech. Returns the
    // output, interleaved, as long as the input.
    std::vector<float> process(const std::vector<float>& in, const std::vector<uint32_t>& sizes,
                               const std::function<void(size_t, size_t)>& beforeRun = {});

    float depth = ANS_DEPTH_DEFAULT_DB;  // the depth port
    float speech = 0.0f;                 // the speech-mode port
    float latency = -1.0f;               // the latency port
    size_t allocationsInRun = 0;         // heap allocations seen inside run()

  private:
    PluginHost& host_;
    uint32_t channels_;
    std::vector<std::vector<float>> in_, out_;
};

}  // namespace ans_plugins

#endif

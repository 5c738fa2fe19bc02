// Loads the built LADSPA library or LV2 binary with dlopen and drives one
// plugin instance through its descriptor, as a host does.
#ifndef ANS_PLUGINS_TESTS_PLUGIN_LOADER_H
#define ANS_PLUGINS_TESTS_PLUGIN_LOADER_H

#include <ladspa.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>

namespace ans_plugins {

enum class Api { Ladspa, Lv2 };

// Descriptor index: 0 is the mono plugin, 1 the stereo one.
const LADSPA_Descriptor* ladspaDescriptor(unsigned long index);
const LV2_Descriptor* lv2Descriptor(uint32_t index);

class PluginHost {
  public:
    PluginHost(Api api, uint32_t channels, double sampleRate);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool instantiated() const { return handle_ != nullptr; }
    void connect(uint32_t port, float* data);
    void activate();
    void deactivate();
    void run(uint32_t samples);

  private:
    const LADSPA_Descriptor* ladspa_ = nullptr;
    const LV2_Descriptor* lv2_ = nullptr;
    void* handle_ = nullptr;
};

std::string apiName(Api api);

}  // namespace ans_plugins

#endif

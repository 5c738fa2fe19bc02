// LV2 entry point: a mono and a stereo noise suppressor (see ans.ttl).
#include <lv2/core/lv2.h>

#include "plugin_instance.h"

using ans_plugins::PluginInstance;

namespace {

PluginInstance* self(LV2_Handle handle) {
    return static_cast<PluginInstance*>(handle);
}

// The channel count is fixed at compile time, as the callback gets no channel argument and this
// one ignores the descriptor. A null from create goes to the host unchanged, which LV2 reads as a
// failed instantiation.
template <uint32_t Channels>
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const*) {
    return PluginInstance::create(sampleRate, Channels);
}

// Audio and control ports alike carry floats here, so one cast serves every port.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    self(handle)->connect(port, static_cast<float*>(data));
}

void activate(LV2_Handle handle) {
    self(handle)->activate();
}

void run(LV2_Handle handle, uint32_t samples) {
    self(handle)->run(samples);
}

void cleanup(LV2_Handle handle) {
    delete self(handle);
}

const void* extensionData(const char*) {
    return nullptr;
}

// deactivate needs nothing: activate starts the stream afresh.
const LV2_Descriptor kDescriptors[] = {
    {"urn:ans:lv2:mono", instantiate<1>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
    {"urn:ans:lv2:stereo", instantiate<2>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
};

}  // namespace

// Hosts enumerate from zero until they get null: 0 gives mono, 1 stereo, 2 ends the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}

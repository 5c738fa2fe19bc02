/*
 * Loads the plugin binaries and passes host calls to one instance through its C descriptor. The
 * PluginHost constructor sets one of ladspa_ and lv2_, and the other methods test those pointers
 * to choose the API. Callers check instantiated() first, since connect, activate and run pass
 * handle_ on even when it is null.
 */
#include "plugin_loader.h"

#include <dlfcn.h>

#include <stdexcept>

namespace ans_plugins {
namespace {

// The library is never closed, because the returned entry point and the descriptors it hands out
// live inside it.
void* symbol(const char* library, const char* name) {
    void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    void* entry = lib ? dlsym(lib, name) : nullptr;
    if (!entry) throw std::runtime_error(std::string("cannot load ") + library + ": " + dlerror());
    return entry;
}

}  // namespace

const LADSPA_Descriptor* ladspaDescriptor(unsigned long index) {
    // Loaded once, on first use; if symbol throws, the static stays uninitialized and the next
    // call tries again.
    static const auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(
        symbol(ANS_LADSPA_PLUGIN, "ladspa_descriptor"));
    return entry(index);
}

const LV2_Descriptor* lv2Descriptor(uint32_t index) {
    static const auto entry =
        reinterpret_cast<LV2_Descriptor_Function>(symbol(ANS_LV2_PLUGIN, "lv2_descriptor"));
    return entry(index);
}

std::string apiName(Api api) {
    return api == Api::Ladspa ? "Ladspa" : "Lv2";
}

PluginHost::PluginHost(Api api, uint32_t channels, double sampleRate) {
    if (api == Api::Ladspa) {
        ladspa_ = ladspaDescriptor(channels - 1);
        handle_ = ladspa_->instantiate(ladspa_, static_cast<unsigned long>(sampleRate));
    } else {
        // LV2 wants a null-terminated array even when the host offers no features.
        static const LV2_Feature* const noFeatures[] = {nullptr};
        lv2_ = lv2Descriptor(channels - 1);
        handle_ = lv2_->instantiate(lv2_, sampleRate, ANS_LV2_BUNDLE, noFeatures);
    }
}

PluginHost::~PluginHost() {
    if (!handle_) return;
    if (ladspa_) ladspa_->cleanup(handle_);
    if (lv2_) lv2_->cleanup(handle_);
}

void PluginHost::connect(uint32_t port, float* data) {
    if (ladspa_) ladspa_->connect_port(handle_, port, data);
    if (lv2_) lv2_->connect_port(handle_, port, data);
}

void PluginHost::activate() {
    // Both APIs allow activate and deactivate to be null, hence the extra test; run has none
    // because it is mandatory.
    if (ladspa_ && ladspa_->activate) ladspa_->activate(handle_);
    if (lv2_ && lv2_->activate) lv2_->activate(handle_);
}

void PluginHost::deactivate() {
    if (ladspa_ && ladspa_->deactivate) ladspa_->deactivate(handle_);
    if (lv2_ && lv2_->deactivate) lv2_->deactivate(handle_);
}

void PluginHost::run(uint32_t samples) {
    if (ladspa_) ladspa_->run(handle_, samples);
    if (lv2_) lv2_->run(handle_, samples);
}

}  // namespace ans_plugins

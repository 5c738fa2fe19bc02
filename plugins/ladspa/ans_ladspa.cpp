// LADSPA entry point: a mono and a stereo noise suppressor.
#include <ladspa.h>

#include "plugin_instance.h"

using ans_plugins::PluginInstance;

namespace {

PluginInstance* self(LADSPA_Handle handle) {
    return static_cast<PluginInstance*>(handle);
}

// The channel count is a template argument, so each descriptor gets its own function with the
// plain signature LADSPA calls. A null from create passes through, which tells the host that
// instantiation failed.
template <unsigned long Channels>
LADSPA_Handle instantiate(const LADSPA_Descriptor*, unsigned long sampleRate) {
    return PluginInstance::create(static_cast<double>(sampleRate), Channels);
}

// The host keeps ownership of the buffer and may connect a port again between runs.
void connectPort(LADSPA_Handle handle, unsigned long port, LADSPA_Data* data) {
    self(handle)->connect(static_cast<uint32_t>(port), data);
}

void activate(LADSPA_Handle handle) {
    self(handle)->activate();
}

void run(LADSPA_Handle handle, unsigned long samples) {
    self(handle)->run(static_cast<uint32_t>(samples));
}

// Deleting the instance also destroys its StreamAdapter, which releases the engine.
void cleanup(LADSPA_Handle handle) {
    delete self(handle);
}

constexpr LADSPA_PortDescriptor kAudioIn = LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO;
constexpr LADSPA_PortDescriptor kAudioOut = LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO;
constexpr LADSPA_PortDescriptor kControlIn = LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL;
constexpr LADSPA_PortDescriptor kControlOut = LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL;

// LADSPA can only default to fixed points of the range: "high" is
// 0.25 * min + 0.75 * max = -24.75 dB, the closest one to -20 dB.
constexpr LADSPA_PortRangeHint kDepthHint = {
    LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_HIGH,
    ANS_DEPTH_MIN_DB, ANS_DEPTH_MAX_DB};
// A toggle has no bounds, so both limits stay zero. LADSPA takes a value above zero as on, the
// same test as modeOfToggle.
constexpr LADSPA_PortRangeHint kModeHint = {LADSPA_HINT_TOGGLED | LADSPA_HINT_DEFAULT_0, 0.0f,
                                            0.0f};
// The value is 2N - 1 samples, for example 959 at 48000 Hz, where N is 480. No bound flag is set,
// so the zeros are not limits.
constexpr LADSPA_PortRangeHint kLatencyHint = {LADSPA_HINT_INTEGER, 0.0f, 0.0f};
constexpr LADSPA_PortRangeHint kAudioHint = {0, 0.0f, 0.0f};

// The port layout of plugin_instance.h.
const LADSPA_PortDescriptor kMonoPorts[] = {kAudioIn, kAudioOut, kControlIn, kControlOut,
                                            kControlIn};
// Names and hints are matched to ports by index, so they must keep the order of kMonoPorts.
const char* const kMonoNames[] = {"Input", "Output", "Depth (dB)", "latency", "Speech mode"};
const LADSPA_PortRangeHint kMonoHints[] = {kAudioHint, kAudioHint, kDepthHint, kLatencyHint,
                                           kModeHint};

// With two channels the inputs are ports 0 and 1, the outputs 2 and 3, then depth 4, latency 5 and
// mode 6: seven entries, as portCount(2) gives.
const LADSPA_PortDescriptor kStereoPorts[] = {kAudioIn,   kAudioIn,    kAudioOut, kAudioOut,
                                              kControlIn, kControlOut, kControlIn};
const char* const kStereoNames[] = {"Input L",    "Input R", "Output L",   "Output R",
                                    "Depth (dB)", "latency", "Speech mode"};
const LADSPA_PortRangeHint kStereoHints[] = {kAudioHint, kAudioHint,   kAudioHint, kAudioHint,
                                             kDepthHint, kLatencyHint, kModeHint};

// The descriptor keeps the pointers it is given, so the strings and arrays must outlive it, and
// each array needs portCount(Channels) entries.
template <unsigned long Channels>
LADSPA_Descriptor describe(unsigned long id, const char* label, const char* name,
                           const LADSPA_PortDescriptor* ports, const char* const* names,
                           const LADSPA_PortRangeHint* hints) {
    LADSPA_Descriptor d{};
    d.UniqueID = id;
    d.Label = label;
    // Rests on run doing no allocation: buffers and engine are created in instantiate and
    // activate, and the engine has no worker threads to wait for.
    d.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
    d.Name = name;
    d.Maker = "ans developers";
    d.Copyright = "MIT";
    d.PortCount = ans_plugins::portCount(Channels);
    d.PortDescriptors = ports;
    d.PortNames = names;
    d.PortRangeHints = hints;
    d.instantiate = instantiate<Channels>;
    d.connect_port = connectPort;
    d.activate = activate;
    d.run = run;
    d.cleanup = cleanup;
    // deactivate needs nothing: activate starts the stream afresh.
    return d;
}

// Hosts may identify a plugin by its ID or label, so changing either can break saved sessions.
const LADSPA_Descriptor kDescriptors[] = {
    describe<1>(6501, "ans_mono", "Noise suppressor (mono)", kMonoPorts, kMonoNames, kMonoHints),
    describe<2>(6502, "ans_stereo", "Noise suppressor (stereo)", kStereoPorts, kStereoNames,
                kStereoHints),
};

}  // namespace

// The host looks this symbol up by name, hence C linkage and default visibility. It counts up from
// index 0 until it gets null, here at index 2.
extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(
    unsigned long index) {
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}

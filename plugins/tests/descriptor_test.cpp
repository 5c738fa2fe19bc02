// What the descriptors promise a host, and what a careless host may do to
// an instance: no ports connected, empty runs, controls out of range,
// restarts, rates the library cannot run at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "plugin_instance.h"
#include "plugin_stream.h"
#include "reference.h"
#include "test_signal.h"

namespace ans_plugins {
namespace {

constexpr int32_t kRate = 48000;
// Tied to kRate: a 10 ms block at 48000 Hz is 480 frames, so the two constants must change
// together.
constexpr size_t kLatency = 959;  // 2 * 480 - 1

TEST(LadspaDescriptor, DescribesMonoAndStereoPorts) {
    struct Expected {
        const char* label;
        std::vector<std::string> names;
    };
    const Expected expected[] = {
        {"ans_mono", {"Input", "Output", "Depth (dB)", "latency", "Speech mode"}},
        {"ans_stereo",
         {"Input L", "Input R", "Output L", "Output R", "Depth (dB)", "latency", "Speech mode"}},
    };
    for (unsigned long i = 0; i < 2; ++i) {
        const LADSPA_Descriptor* d = ladspaDescriptor(i);
        ASSERT_NE(d, nullptr);
        // Index 0 is the one-channel plugin and index 1 the two-channel one.
        const uint32_t channels = static_cast<uint32_t>(i + 1);
        EXPECT_STREQ(d->Label, expected[i].label);
        EXPECT_TRUE(LADSPA_IS_HARD_RT_CAPABLE(d->Properties));
        EXPECT_FALSE(LADSPA_IS_INPLACE_BROKEN(d->Properties));
        // Fatal on a mismatch, because the loop below indexes the expected names by the plugin's
        // own port count.
        ASSERT_EQ(d->PortCount, expected[i].names.size());
        for (uint32_t p = 0; p < d->PortCount; ++p) {
            EXPECT_EQ(d->PortNames[p], expected[i].names[p]);
            const LADSPA_PortDescriptor port = d->PortDescriptors[p];
            // Audio ports come first, inputs before outputs. In stereo, ports 0 to 3 are audio and
            // 4 to 6 are depth, latency and mode.
            EXPECT_EQ(LADSPA_IS_PORT_AUDIO(port) != 0, p < 2 * channels) << p;
            // Any port not listed here must be an output, which covers the latency port as well as
            // the audio outputs.
            EXPECT_EQ(LADSPA_IS_PORT_INPUT(port) != 0,
                      p < channels || p == depthPort(channels) || p == modePort(channels))
                << p;
        }
        const LADSPA_PortRangeHint depth = d->PortRangeHints[depthPort(channels)];
        EXPECT_TRUE(LADSPA_IS_HINT_BOUNDED_BELOW(depth.HintDescriptor) &&
                    LADSPA_IS_HINT_BOUNDED_ABOVE(depth.HintDescriptor));
        EXPECT_EQ(depth.LowerBound, -90.0f);
        EXPECT_EQ(depth.UpperBound, -3.0f);
        // LADSPA derives this default from the bounds: without a logarithmic hint it is a quarter
        // of the lower plus three quarters of the upper, here -22.5 - 2.25 = -24.75 dB.
        EXPECT_TRUE(LADSPA_IS_HINT_DEFAULT_HIGH(depth.HintDescriptor));
        const LADSPA_PortRangeHint mode = d->PortRangeHints[modePort(channels)];
        EXPECT_TRUE(LADSPA_IS_HINT_TOGGLED(mode.HintDescriptor));
        EXPECT_TRUE(LADSPA_IS_HINT_DEFAULT_0(mode.HintDescriptor));
    }
    EXPECT_EQ(ladspaDescriptor(2), nullptr);
}

TEST(Lv2Descriptor, NamesBothPlugins) {
    EXPECT_STREQ(lv2Descriptor(0)->URI, "urn:ans:lv2:mono");
    EXPECT_STREQ(lv2Descriptor(1)->URI, "urn:ans:lv2:stereo");
    EXPECT_EQ(lv2Descriptor(2), nullptr);
}

class PluginInstanceTest : public ::testing::TestWithParam<Api> {
  protected:
    // One second of mono signal, built anew for each test because gtest makes a fresh fixture
    // object every time.
    const std::vector<float> in_ = noisySignal(kRate, 1, kRate);
};

TEST_P(PluginInstanceTest, RefusesRatesTheLibraryCannotRunAt) {
    for (const double rate : {0.0, 10737419.0, 4.0e9}) {
        EXPECT_FALSE(PluginHost(GetParam(), 1, rate).instantiated()) << rate;
    }
    // LADSPA takes the rate as an unsigned long, and PluginHost casts to it. Converting a negative
    // value below -1, a NaN or 1e300 that way is undefined in C++, so only LV2, which takes a
    // double, gets these.
    if (GetParam() == Api::Lv2) {
        for (const double rate : {-48000.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
            EXPECT_FALSE(PluginHost(Api::Lv2, 1, rate).instantiated()) << rate;
        }
    }
}

// Activation and runs with nothing connected must be harmless; once the
// ports are there the stream is the usual one.
TEST_P(PluginInstanceTest, SurvivesUnconnectedPortsAndEmptyRuns) {
    PluginHost host(GetParam(), 2, kRate);
    ASSERT_TRUE(host.instantiated());
    host.activate();
    host.run(0);
    // 700 frames are one block of 480 and 220 over, so the restart below also has a partial block
    // to discard.
    host.run(700);
    host.deactivate();
    host.activate();
    const std::vector<float> stereo = noisySignal(kRate, 2, kRate);
    // Connects the ports only now, after the second activation, so the instance must pick them up
    // while already active.
    PluginStream stream(host, 2, 512);
    // The empty runs consume no input; each cycle of four runs advances 515 frames, so run edges
    // drift across the block edges.
    const std::vector<float> out = stream.process(stereo, {0, 512, 0, 3});
    const std::vector<float> ref = referenceOutput(stereo, 2, kRate, ANS_DEPTH_DEFAULT_DB);
    // Indices count interleaved samples, so the lag is 2 * 959 = 1918 of them. Output before that
    // has no counterpart in the reference and is not compared.
    for (size_t i = 2 * kLatency; i < out.size(); ++i)
        ASSERT_EQ(out[i], ref[i - 2 * kLatency]) << i;
}

// Control values follow the library's depth policy, at activation and
// mid-stream alike: clamped to the range, NaN as the shallowest depth.
TEST_P(PluginInstanceTest, ClampsTheDepthControl) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float control, depth;
    } cases[] = {{10.0f, -3.0f},
                 {-200.0f, -90.0f},
                 {inf, -3.0f},
                 {-inf, -90.0f},
                 {std::nanf(""), ANS_DEPTH_MAX_DB},
                 {-3.0f, -3.0f}};
    for (const auto& c : cases) {
        for (const bool atActivation : {true, false}) {
            SCOPED_TRACE(std::to_string(c.control) +
                         (atActivation ? " at activation" : " mid-stream"));
            PluginHost host(GetParam(), 1, kRate);
            PluginStream stream(host, 1, 256);
            // The control must hold its value before activate for the first case; the other starts
            // at the default and changes later.
            stream.depth = atActivation ? c.control : ANS_DEPTH_DEFAULT_DB;
            host.activate();
            // The callback fires just before a run, so run 20 is the first to see the new value.
            const std::vector<float> out = stream.process(in_, {256}, [&](size_t run, size_t) {
                if (run == 20) stream.depth = c.control;
            });
            // The reference takes depth changes by block. Run 20 starts at frame 20 * 256 = 5120,
            // and 5120 / 480 rounds down to block 10, which is still being filled (frames 4800 to
            // 5279), so the new depth applies to that whole block.
            const std::vector<float> ref =
                atActivation ? referenceOutput(in_, 1, kRate, c.depth)
                             : referenceOutput(in_, 1, kRate, ANS_DEPTH_DEFAULT_DB,
                                               {{20 * 256 / 480, c.depth}});
            // Counting gives one failure per case instead of one for each differing sample.
            size_t mismatches = 0;
            for (size_t i = kLatency; i < out.size(); ++i)
                mismatches += out[i] != ref[i - kLatency];
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

// deactivate + activate starts afresh: what follows is what a new instance
// would produce, whatever ran before.
TEST_P(PluginInstanceTest, ReactivationStartsTheStreamAfresh) {
    PluginHost used(GetParam(), 1, kRate), fresh(GetParam(), 1, kRate);
    PluginStream usedStream(used, 1, 333), freshStream(fresh, 1, 333);
    usedStream.depth = -60.0f;
    used.activate();
    // 5000 frames are ten blocks of 480 and 200 over, so unfinished input is pending when the
    // instance is deactivated.
    usedStream.process(noisySignal(kRate, 1, 5000), {333, 1});  // stops mid-block
    used.deactivate();
    // Set before activate, so that both instances start at this depth and differ only in their
    // past.
    usedStream.depth = -25.0f;
    freshStream.depth = -25.0f;
    used.activate();
    fresh.activate();
    const std::vector<float> a = usedStream.process(in_, {128}),
                             b = freshStream.process(in_, {128});
    ASSERT_EQ(a.size(), b.size());
    // Compares bits, which is stricter than ==: 0.0 and -0.0 would count as different.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(usedStream.latency, kLatency);
}

INSTANTIATE_TEST_SUITE_P(BothApis, PluginInstanceTest, ::testing::Values(Api::Ladspa, Api::Lv2),
                         [](const auto& info) { return apiName(info.param); });

}  // namespace
}  // namespace ans_plugins

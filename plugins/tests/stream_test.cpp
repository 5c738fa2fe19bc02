// The plugins driven through their descriptors as a host would: any run
// size, depth changes, in place; the output must be the library's own
// output for 10 ms blocks, delayed by exactly the latency reported.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "plugin_stream.h"
#include "reference.h"
#include "test_signal.h"

namespace ans_plugins {
namespace {

// Checks out == reference delayed by latency frames, sample for sample.
void expectDelayedReference(const std::vector<float>& out, const std::vector<float>& ref,
                            size_t channels, size_t latency) {
    const size_t frames = out.size() / channels;
    ASSERT_GT(frames, latency + 1000);
    for (size_t i = latency * channels; i < out.size(); ++i) {
        ASSERT_EQ(out[i], ref[i - latency * channels])
            << "frame " << i / channels << " channel " << i % channels;
    }
}

using StreamParam = std::tuple<Api, uint32_t, bool>;  // api, channels, in place

class PluginStreamTest : public ::testing::TestWithParam<StreamParam> {};

TEST_P(PluginStreamTest, IrregularRunsAndDepthChangesGiveTheLibraryOutput) {
    const auto [api, channels, inPlace] = GetParam();
    const int32_t rate = 48000;
    const size_t frame = 480;
    // 1-sample runs, runs longer than the FIFO, empty runs, odd sizes.
    const std::vector<uint32_t> sizes = {1, 64, 333, 4096, 0, 7, 480, 1000, 1, 1, 2047, 479};
    // Run index -> depth written to the port before that run.
    const std::vector<std::pair<size_t, float>> schedule = {
        {3, -45.0f}, {6, -10.0f}, {9, -10.0f}, {11, -90.0f}, {15, -33.5f}};
    const std::vector<float> in = noisySignal(rate, static_cast<int32_t>(channels), 2 * rate);

    PluginHost host(api, channels, rate);
    ASSERT_TRUE(host.instantiated());
    PluginStream stream(host, channels, 4096, inPlace);
    host.activate();
    std::vector<DepthChange> changes;
    const std::vector<float> out = stream.process(in, sizes, [&](size_t run, size_t at) {
        for (const auto& [r, depth] : schedule) {
            if (r != run) continue;
            stream.depth = depth;
            changes.push_back({at / frame, depth});  // the next block the engine starts
        }
    });
    host.deactivate();

    EXPECT_EQ(stream.latency, 2 * frame - 1);
    EXPECT_EQ(stream.allocationsInRun, 0u);
    expectDelayedReference(
        out, referenceOutput(in, static_cast<int32_t>(channels), rate, -20.0f, changes), channels,
        2 * frame - 1);
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, PluginStreamTest,
                         ::testing::Combine(::testing::Values(Api::Ladspa, Api::Lv2),
                                            ::testing::Values(1u, 2u), ::testing::Bool()),
                         [](const auto& info) {
                             return apiName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == 1 ? "Mono" : "Stereo") +
                                    (std::get<2>(info.param) ? "InPlace" : "");
                         });

// The speech-mode toggle, at activation and mid-stream: above zero is speech
// mode, zero, below zero and NaN the default; each switch reaches the engine
// before its next block, from run() without an allocation.
TEST_P(PluginStreamTest, SpeechModeToggleGivesTheLibraryOutput) {
    const auto [api, channels, inPlace] = GetParam();
    const int32_t rate = 48000;
    const size_t frame = 480;
    const std::vector<uint32_t> sizes = {333, 1, 4096, 479, 0, 1000};
    const std::vector<std::pair<size_t, float>> schedule = {
        {4, 0.0f}, {7, 0.25f}, {9, std::nanf("")}, {12, 1.0f}, {14, -1.0f}, {17, 1.0f}};
    const std::vector<float> in = noisySignal(rate, static_cast<int32_t>(channels), 3 * rate);
    for (const float atActivation : {0.0f, 1.0f}) {
        PluginHost host(api, channels, rate);
        ASSERT_TRUE(host.instantiated());
        PluginStream stream(host, channels, 4096, inPlace);
        stream.speech = atActivation;
        host.activate();
        std::vector<ModeChange> modes = {
            {0, atActivation > 0.0f ? ANS_MODE_SPEECH : ANS_MODE_DEFAULT}};
        const std::vector<float> out = stream.process(in, sizes, [&](size_t run, size_t at) {
            for (const auto& [r, toggle] : schedule) {
                if (r != run) continue;
                stream.speech = toggle;
                modes.push_back({at / frame, toggle > 0.0f ? ANS_MODE_SPEECH : ANS_MODE_DEFAULT});
            }
        });
        EXPECT_EQ(stream.allocationsInRun, 0u);
        expectDelayedReference(
            out, referenceOutput(in, static_cast<int32_t>(channels), rate, -20.0f, {}, modes),
            channels, 2 * frame - 1);
    }
}

struct RateCase {
    int32_t rate;
    uint32_t frame;  // 10 ms, capped for the library
};

class PluginLatencyTest : public ::testing::TestWithParam<std::tuple<Api, RateCase>> {};

// An impulse in the middle of a block comes out exactly `latency` samples
// later, whatever the host's run sizes.
TEST_P(PluginLatencyTest, ImpulseComesOutAfterTheReportedLatency) {
    const auto [api, c] = GetParam();
    const size_t at = 5 * c.frame + c.frame / 3, frames = at + 4 * c.frame;
    std::vector<float> in(frames, 0.0f);
    in[at] = 0.5f;
    PluginHost host(api, 1, c.rate);
    ASSERT_TRUE(host.instantiated());
    PluginStream stream(host, 1, 1024);
    host.activate();
    const std::vector<float> out = stream.process(in, {1, 100, 1024, 3, 77});

    ASSERT_EQ(stream.latency, 2 * c.frame - 1);
    size_t peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
    }
    EXPECT_GT(std::fabs(out[peak]), 0.05f);
    EXPECT_EQ(peak - at, static_cast<size_t>(stream.latency));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PluginLatencyTest,
    ::testing::Combine(::testing::Values(Api::Ladspa, Api::Lv2),
                       ::testing::Values(RateCase{8000, 80}, RateCase{11025, 110},
                                         RateCase{16000, 160}, RateCase{22050, 221},
                                         RateCase{44100, 441}, RateCase{48000, 480},
                                         RateCase{96000, 512}, RateCase{192000, 512})),
    [](const auto& info) {
        return apiName(std::get<0>(info.param)) + std::to_string(std::get<1>(info.param).rate);
    });

}  // namespace
}  // namespace ans_plugins

/*
 * Compares engines that use worker threads with engines that do not, and requires bit-identical
 * output whatever the channel count and whichever thread makes the calls. It also counts the
 * process's threads around init and release. The last argument of MakeEngine, like that of
 * ansInit, switches the workers on; input comes from TestSignal, which repeats exactly for a given
 * seed.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_support.h"

using namespace ans_test;

namespace {

// Quiet noise with a louder sine that is on for 3000 samples and off for 6000, so the engine meets
// both loud and quiet stretches. The index runs over interleaved samples, not frames.
std::vector<float> TestSignal(std::size_t samples, uint32_t seed) {
    PinkNoise noise(seed);
    std::vector<float> signal(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const float burst = (i / 3000) % 3 == 0 ? 0.4f * std::sin(0.01f * i) : 0.0f;
        signal[i] = 0.05f * noise.Next() + burst;
    }
    return signal;
}

// Workers on and off, with a depth change mid-stream and in-place calls on
// the worker engine: every block bit-identical.
TEST(Workers, SameOutputAsTheSequentialBranch) {
    for (int rate : {16000, 48000}) {
        // 10 ms blocks: 160 frames at 16000 Hz, 480 at 48000 Hz.
        const int n = rate / 100;
        for (int channels : {1, 2, 3, 8, 17}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, C=" << channels);
            auto plain = MakeEngine(n, channels, rate, -25.0f, false);
            auto workers = MakeEngine(n, channels, rate, -25.0f, true);
            ASSERT_NE(workers, nullptr);
            const std::size_t block = static_cast<std::size_t>(n) * channels;
            const int calls = 60;
            const std::vector<float> in = TestSignal(block * calls, channels);
            std::vector<float> a(block), b(block);
            for (int call = 0; call < calls; ++call) {
                // Both engines get the new depth before the same block, call 30, so any difference
                // in when it takes effect shows up.
                if (call == calls / 2) {
                    ansSet(plain.get(), -50.0f);
                    ansSet(workers.get(), -50.0f);
                }
                ansProcess(plain.get(), in.data() + call * block, a.data());
                // The in-place call overwrites its input, so the block is copied into b first and
                // `in` stays intact for later calls.
                std::copy(in.begin() + call * block, in.begin() + (call + 1) * block, b.begin());
                ansProcess(workers.get(), b.data(), b.data());
                ASSERT_TRUE(BitEqual(a, b)) << "call " << call;
            }
        }
    }
}

TEST(Workers, ReleaseRightAfterInitAndInALoopLeavesNoThread) {
    // A sanitizer runtime may start a thread of its own with the first one.
    std::thread([] {}).join();
    // The baseline is taken after the throwaway thread, so a helper thread started by a sanitizer
    // is already counted.
    const int before = SettledThreadCount();
    for (int i = 0; i < 40; ++i) {
        ansHandle h = ansInit(480, 1 + i % 9, 48000, -20.0f, 1);
        ASSERT_NE(h, nullptr);
        // One worker per channel: at i = 4 there are 5 channels, hence 5 more threads than before.
        EXPECT_EQ(ThreadCountOnceAt(before + 1 + i % 9), before + 1 + i % 9);
        // Odd rounds process a block first; even rounds release an engine that has never been
        // given work.
        if (i % 2) {
            std::vector<float> block(480 * (1 + i % 9), 0.1f);
            ansProcess(h, block.data(), block.data());
        }
        ansRelease(h);
        EXPECT_EQ(ThreadCountOnceAt(before), before);
    }
}

TEST(Workers, CallsFromChangingThreadsEqualCallsFromOne) {
    const int n = 160, channels = 3, calls = 40;
    const std::size_t block = static_cast<std::size_t>(n) * channels;
    const std::vector<float> in = TestSignal(block * calls, 9);
    auto one = MakeEngine(n, channels, 16000, -30.0f, true);
    auto many = MakeEngine(n, channels, 16000, -30.0f, true);
    std::vector<float> a(block), b(block);
    for (int call = 0; call < calls; ++call) {
        ansProcess(one.get(), in.data() + call * block, a.data());
        // Joined before the next call, so calls on one engine come from different threads but
        // never overlap.
        std::thread([&] { ansProcess(many.get(), in.data() + call * block, b.data()); }).join();
        ASSERT_TRUE(BitEqual(a, b)) << "call " << call;
    }
}

TEST(Workers, EnginesOnSeveralThreadsAtOnce) {
    const int n = 480, channels = 4, calls = 50, engines = 6;
    const std::size_t block = static_cast<std::size_t>(n) * channels;
    const std::vector<float> in = TestSignal(block * calls, 12);
    auto reference = MakeEngine(n, channels, 48000, -20.0f, false);
    const std::vector<float> expected = RunStream(reference.get(), in, n, channels);
    // Sized before the threads start, so each one writes its own element without a lock and
    // nothing is reallocated.
    std::vector<std::vector<float>> outputs(engines);
    std::vector<std::thread> threads;
    for (int e = 0; e < engines; ++e) {
        threads.emplace_back([&, e] {
            // Even engines use workers and odd ones do not, yet all must match the reference,
            // which ran alone without them.
            auto engine = MakeEngine(n, channels, 48000, -20.0f, e % 2 == 0);
            outputs[e] = RunStream(engine.get(), in, n, channels);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int e = 0; e < engines; ++e) EXPECT_TRUE(BitEqual(outputs[e], expected)) << e;
}

}  // namespace

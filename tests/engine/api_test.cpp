#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "state/band_tables.h"
#include "test_support.h"

using namespace ans_test;

namespace {

TEST(Api, RejectsArgumentsOutsideTheLimits) {
    struct Case {
        int32_t frameLen, channels, rate;
    } cases[] = {
        {0, 1, 48000},         {-5, 1, 48000},        {129, 1, 8000},
        {257, 1, 16000},       {513, 1, 48000},       {513, 1, 44100},
        {80, 0, 8000},         {80, -1, 8000},        {80, 1, 0},
        {80, 1, -8000},        {80, 1, 10737419},     {80, 1, INT32_MAX},
        {512, 4194304, 48000}, {2, INT32_MAX, 48000},
    };
    for (const Case& c : cases) {
        for (uint8_t workers : {0, 1}) {
            EXPECT_EQ(ansInit(c.frameLen, c.channels, c.rate, -20.0f, workers), nullptr)
                << c.frameLen << " x " << c.channels << " @ " << c.rate;
        }
    }
}

TEST(Api, AcceptsTheLimitsThemselves) {
    struct Case {
        int32_t frameLen, channels, rate;
    } cases[] = {
        {128, 1, 8000}, {256, 1, 16000}, {512, 1, 48000}, {1, 1, 10737418}, {80, 1000, 8000}};
    for (const Case& c : cases) {
        ansHandle h = ansInit(c.frameLen, c.channels, c.rate, -20.0f, 0);
        EXPECT_NE(h, nullptr) << c.frameLen << " x " << c.channels << " @ " << c.rate;
        ansRelease(h);
    }
}

// The header's limits are the ones ansInit applies: the longest block is half
// the transform length of the rate's configuration, at every kind of rate.
TEST(Api, HeaderLimitsAreTheOnesApplied) {
    for (int32_t rate : {1, 2000, 7999, 8000, 8001, 16000, 22050, 44100, 48000, 51200, 96000,
                         192000, ANS_MAX_SAMPLE_RATE}) {
        const int32_t longest = ANS_MAX_FRAME_LEN(rate);
        EXPECT_EQ(2 * longest, ConfigForRate(rate).fftSize) << rate;
        ansHandle h = ansInit(longest, 1, rate, ANS_DEPTH_DEFAULT_DB, 0);
        EXPECT_NE(h, nullptr) << rate;
        ansRelease(h);
        EXPECT_EQ(ansInit(longest + 1, 1, rate, ANS_DEPTH_DEFAULT_DB, 0), nullptr) << rate;
    }
    EXPECT_EQ(ansInit(80, 1, ANS_MAX_SAMPLE_RATE + 1, ANS_DEPTH_DEFAULT_DB, 0), nullptr);
    EXPECT_EQ(ANS_MAX_SAMPLE_RATE, INT32_MAX / 200);
    // 10 ms fits up to 51200 Hz and not above.
    EXPECT_LE(51200 / 100, ANS_MAX_FRAME_LEN(51200));
    EXPECT_GT(51300 / 100, ANS_MAX_FRAME_LEN(51300));
}

// A NULL handle is a no-op for every call: the output buffer is left as it
// was (neither zeroed nor written from the input) and nothing is read.
TEST(Api, NullHandleIsIgnored) {
    std::vector<float> in(80, 0.5f), out(80, -7.0f);
    ansSet(nullptr, -30.0f);
    ansProcess(nullptr, in.data(), out.data());
    ansProcess(nullptr, nullptr, nullptr);
    ansRelease(nullptr);
    EXPECT_EQ(out, std::vector<float>(80, -7.0f));
    EXPECT_EQ(in, std::vector<float>(80, 0.5f));
}

TEST(Api, SetChangesOnlyTheFloor) {
    auto engine = MakeEngine(160, 1, 16000, -20.0f);
    const std::vector<float> weights(Inside(engine).bandWeight(),
                                     Inside(engine).bandWeight() + Inside(engine).bandCount());
    struct Case {
        float depth;
        double floorDb;
    } cases[] = {{0.0f, -3.0}, {-120.0f, -90.0}, {-45.0f, -45.0}, {NAN, -3.0}};
    for (const Case& c : cases) {
        ansSet(engine.get(), c.depth);
        EXPECT_FLOAT_EQ(Inside(engine).gainFloor(),
                        static_cast<float>(std::pow(10.0, c.floorDb / 20.0)));
        EXPECT_EQ(std::vector<float>(Inside(engine).bandWeight(),
                                     Inside(engine).bandWeight() + Inside(engine).bandCount()),
                  weights);
    }
}

// The output block is assembled in the caller's buffer once the whole input
// is read: separate buffers, the same buffer, and an output shifted against
// the input either way give the same bits, with and without workers, for
// one channel (whose overlap-add is in its inverse) and for several.
TEST(Api, InPlaceAndOverlappingBuffersEqualSeparateBuffers) {
    const int n = 441;
    const std::pair<int, bool> kCases[] = {{1, false}, {1, true}, {3, false}, {3, true}};
    for (const auto& [c, workers] : kCases) {
        SCOPED_TRACE(::testing::Message() << c << " channels, workers " << workers);
        const int count = n * c;
        auto a = MakeEngine(n, c, 44100, -20.0f, workers);
        auto b = MakeEngine(n, c, 44100, -20.0f, workers);
        auto ahead = MakeEngine(n, c, 44100, -20.0f, workers);
        auto behind = MakeEngine(n, c, 44100, -20.0f, workers);
        ASSERT_TRUE(a && b && ahead && behind);
        TestRandom noise(7);
        std::vector<float> in(count), out(count), inPlace(count), shared(count + 5);
        for (int call = 0; call < 60; ++call) {
            for (float& x : in) x = 0.3f * noise.Uniform();
            inPlace = in;
            ansProcess(a.get(), in.data(), out.data());
            ansProcess(b.get(), inPlace.data(), inPlace.data());
            ASSERT_TRUE(BitEqual(out, inPlace)) << "in place, call " << call;
            // Output 5 floats ahead of the input, then 5 behind.
            std::copy(in.begin(), in.end(), shared.begin());
            ansProcess(ahead.get(), shared.data(), shared.data() + 5);
            ASSERT_TRUE(BitEqual(out, std::vector<float>(shared.begin() + 5, shared.end())))
                << "output ahead, call " << call;
            std::copy(in.begin(), in.end(), shared.begin() + 5);
            ansProcess(behind.get(), shared.data() + 5, shared.data());
            ASSERT_TRUE(BitEqual(out, std::vector<float>(shared.begin(), shared.end() - 5)))
                << "output behind, call " << call;
        }
    }
}

}  // namespace

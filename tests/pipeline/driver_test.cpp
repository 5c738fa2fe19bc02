#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "test_support.h"

using namespace ans_test;

namespace {

TEST(Driver, FirstCallReturnsOnlyTheHeadOfTheFirstFrame) {
    auto engine = MakeEngine(160, 2, 16000);
    std::vector<float> in(320, 0.0f), out(320, 1.0f);
    ansProcess(engine.get(), in.data(), out.data());
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

TEST(Driver, FrameCountCountsCalls) {
    auto engine = MakeEngine(80, 1, 8000);
    TestRandom noise(5);
    std::vector<float> in(80), out(80);
    for (int call = 0; call < 25; ++call) {
        EXPECT_EQ(Inside(engine).frameCount(), call);
        for (float& x : in) x = noise.Uniform();
        ansProcess(engine.get(), in.data(), out.data());
    }
}

// Past the initial phase the count matters no more: an engine whose count
// runs into its limit keeps giving exactly the output of one that does not.
TEST(Driver, FrameCountSaturatesWithoutChangingTheOutput) {
    auto plain = MakeEngine(80, 1, 8000);
    auto limit = MakeEngine(80, 1, 8000);
    TestRandom noise(6);
    std::vector<float> in(80), a(80), b(80);
    constexpr int kMax = std::numeric_limits<int>::max();
    for (int call = 0; call < 40; ++call) {
        if (call == 30) Inside(limit).frameCount() = kMax - 3;
        for (float& x : in) x = 0.2f * noise.Uniform();
        ansProcess(plain.get(), in.data(), a.data());
        ansProcess(limit.get(), in.data(), b.data());
        ASSERT_TRUE(BitEqual(a, b)) << "call " << call;
    }
    EXPECT_EQ(Inside(limit).frameCount(), kMax);
}

}  // namespace

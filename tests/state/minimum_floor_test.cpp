#include "state/minimum_floor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "test_random.h"

namespace {

uint32_t Bits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The floor's rule band by band as first written: the noise is raised to
// kFloorFactor times the minimum only where it is below.
void PlainRaise(const CMinimumFloor& floor, int bands, float* noise) {
    for (int k = 0; k < bands; ++k) {
        const float least = CMinimumFloor::kFloorFactor * floor.Minimum(k);
        if (noise[k] < least) noise[k] = least;
    }
}

// Raise against the plain rule, bit for bit, over band counts around every
// vector width, with the minima and noise drawn from ordinary powers and from
// the values a comparison treats specially: NaN, both zeros, infinities,
// subnormals and the empty windows' largest float.
TEST(MinimumFloor, RaiseIsThePlainRuleOnHardValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float hard[] = {0.0f,   -0.0f,   nan,     -nan,  inf,  -inf,
                          1e-40f, -1e-40f, FLT_MAX, 1e-7f, 1.0f, -1.0f};
    const int kHard = static_cast<int>(sizeof hard / sizeof hard[0]);
    ans_test::TestRandom random(17);
    auto draw = [&]() {
        const uint32_t pick = random.Next() >> 24;
        if (pick < 96) return hard[pick % kHard];
        return std::ldexp(random.Uniform(), static_cast<int>(random.Next() >> 27) - 16);
    };
    for (int bands = 1; bands <= 70; ++bands) {
        SCOPED_TRACE(bands);
        const int window = 1 + bands % 3;
        std::vector<float> storage(static_cast<std::size_t>(CMinimumFloor::StorageFloats(bands)));
        CMinimumFloor floor;
        floor.Initialize(bands, window, storage.data());
        std::vector<float> smooth(static_cast<std::size_t>(bands));
        for (int frame = 0; frame < 4 * window + 2; ++frame) {
            for (float& power : smooth) power = draw();
            floor.Observe(smooth.data());
            std::vector<float> noise(static_cast<std::size_t>(bands));
            for (float& value : noise) value = draw();
            std::vector<float> expected = noise;
            PlainRaise(floor, bands, expected.data());
            floor.Raise(noise.data());
            for (int k = 0; k < bands; ++k) {
                ASSERT_EQ(Bits(noise[k]), Bits(expected[k])) << "band " << k << ", frame " << frame;
            }
        }
    }
}

}  // namespace

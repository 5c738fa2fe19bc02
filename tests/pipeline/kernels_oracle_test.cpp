// The frame pipeline's vector kernels, in every set, against the plain loops
// they replace, bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "engine/band_tables.h"
#include "fft/plain_fft.h"

namespace {

using ans_test::HardFloats;
using ans_test::SameBits;

void PlainSpreadGains(Complex* spectrum, const BandRange* bands, int bandCount, const float* gain) {
    const int lastBand = bandCount - 1;
    for (int k = 0; k <= lastBand; ++k) {
        const BandRange band = bands[k];
        const int mid = (band.first + band.last) / 2;
        const float own = gain[k];
        const bool flat = k == lastBand || band.first == band.last;
        const int flatEnd = flat ? band.last + 1 : mid;
        for (int j = band.first; j < flatEnd; ++j) {
            spectrum[j].re = spectrum[j].re * own;
            spectrum[j].im = spectrum[j].im * own;
        }
        if (flat) continue;
        const float next = gain[k + 1];
        const float span = static_cast<float>(band.last - mid + 1);
        for (int j = mid; j <= band.last; ++j) {
            const float f = (static_cast<float>(j) - static_cast<float>(mid)) / span;
            const float g = own * (1.0f - f) + next * f;
            spectrum[j].re = spectrum[j].re * g;
            spectrum[j].im = spectrum[j].im * g;
        }
    }
}

std::vector<float> Floats(std::size_t n, uint32_t seed, HardFloats::Kind kind) {
    HardFloats source(seed, kind);
    std::vector<float> x(n);
    for (float& v : x) v = source.Next();
    return x;
}

class PipelineKernels : public ::testing::TestWithParam<const VectorKernels*> {};

TEST_P(PipelineKernels, WindowingOfEveryLengthAndKindOfInput) {
    const VectorKernels& kernels = *GetParam();
    for (int n : {0, 1, 3, 7, 8, 9, 17, 160, 320, 333, 960, 1024}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const HardFloats::Kind kind = HardFloats::ForSeed(seed);
            const std::vector<float> w = Floats(n, seed, kind), x = Floats(n, seed + 50, kind);
            std::vector<float> want(n), got(n);
            for (int i = 0; i < n; ++i) want[i] = w[i] * x[i];
            kernels.multiply(w.data(), x.data(), got.data(), n);
            ASSERT_TRUE(SameBits(want.data(), got.data(), n * sizeof(float))) << "multiply, n " << n;

            const float scale = 1.0f / static_cast<float>(seed * 256);
            want = x;
            got = x;
            for (int i = 0; i < n; ++i) want[i] = (w[i] * scale) * want[i];
            kernels.scaledMultiply(w.data(), scale, got.data(), n);
            ASSERT_TRUE(SameBits(want.data(), got.data(), n * sizeof(float))) << "scaled, n " << n;
        }
    }
}

TEST_P(PipelineKernels, GainSpreadingOverEveryBandTable) {
    for (int rate : {8000, 16000, 48000}) {
        const RateConfig& config = ConfigForRate(rate);
        const int bins = config.fftSize / 2 + 1;
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const HardFloats::Kind kind = HardFloats::ForSeed(seed);
            // Gains as the engine makes them (0 .. 1) and, for the hard
            // kinds, any float at all.
            std::vector<float> gain = Floats(config.bandCount, seed + 7, kind);
            if (kind == HardFloats::kOrdinary) {
                ans_test::Noise noise(seed);
                for (float& g : gain) g = 0.5f + 0.5f * noise.Next();
            }
            const std::vector<float> values = Floats(2 * bins, seed, kind);
            std::vector<Complex> want(bins), got(bins);
            std::memcpy(want.data(), values.data(), bins * sizeof(Complex));
            got = want;
            PlainSpreadGains(want.data(), config.bandTable, config.bandCount, gain.data());
            GetParam()->spreadGains(got.data(), config.bandTable, config.bandCount, gain.data());
            ASSERT_TRUE(SameBits(want.data(), got.data(), bins * sizeof(Complex)))
                << "rate " << rate << " seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, PipelineKernels, ::testing::ValuesIn(ans_test::KernelSets()),
                         ans_test::KernelSetName);

}  // namespace

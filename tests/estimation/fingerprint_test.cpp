#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fft/vector_kernels.h"
#include "pipeline/pipeline_kernels.h"
#include "test_support.h"

using namespace ans_test;

namespace {

// FNV-1a over the exact bits of every output block.
class BitHash {
  public:
    void Add(const float* data, std::size_t count) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count * sizeof(float); ++i) {
            m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
        }
    }
    uint64_t Value() const { return m_hash; }

  private:
    uint64_t m_hash = 14695981039346656037ull;
};

struct Fingerprint {
    int rate, frameLen, channels;
    float depth;
    float laterDepth;  // given to ansSet half-way; NaN for none
    uint64_t hash;
};

// Speech-like test signal: pink noise under amplitude-modulated tones that
// come and go, a different mix per channel.
std::vector<float> TestSignal(int rate, int samples, int channels) {
    std::vector<float> signal(static_cast<std::size_t>(samples) * channels);
    PinkNoise noise(static_cast<uint32_t>(rate + channels));
    for (int t = 0; t < samples; ++t) {
        const double time = static_cast<double>(t) / rate;
        const double syllable = std::sin(2.0 * M_PI * 3.0 * time);
        const double voiced =
            (static_cast<int>(time * 2.0) % 2 == 1 && syllable > 0) ? syllable : 0.0;
        for (int c = 0; c < channels; ++c) {
            const double tone = std::sin(2.0 * M_PI * (180.0 + 40.0 * c) * time) +
                                0.5 * std::sin(2.0 * M_PI * (540.0 + 90.0 * c) * time);
            signal[static_cast<std::size_t>(t) * channels + c] =
                static_cast<float>(0.3 * voiced * tone) + 0.03f * noise.Next();
        }
    }
    return signal;
}

uint64_t Hash(const Fingerprint& f) {
    const int blocks = (3 * f.rate / 2) / f.frameLen;
    const std::vector<float> in = TestSignal(f.rate, blocks * f.frameLen, f.channels);
    auto engine = MakeEngine(f.frameLen, f.channels, f.rate, f.depth);
    const std::size_t block = static_cast<std::size_t>(f.frameLen) * f.channels;
    std::vector<float> out(block);
    BitHash hash;
    for (int b = 0; b < blocks; ++b) {
        if (b == blocks / 2 && !std::isnan(f.laterDepth)) ansSet(engine.get(), f.laterDepth);
        ansProcess(engine.get(), in.data() + b * block, out.data());
        hash.Add(out.data(), block);
    }
    return hash.Value();
}

// Any change that moves a single output bit fails here. The values were
// produced by this implementation; regenerate them only for a deliberate
// change of the arithmetic.
TEST(Fingerprint, OutputBitsAreUnchanged) {
    const Fingerprint cases[] = {
        {8000, 80, 1, -20.0f, NAN, 0x96e143a8afa7f77eull},
        {16000, 160, 2, -30.0f, -10.0f, 0x84c6c815bf69aa51ull},
        {48000, 480, 2, -60.0f, NAN, 0xbec9af58d6bc1923ull},
        {44100, 441, 3, -10.0f, -90.0f, 0x5eeae9ad804b8122ull},
        {16000, 256, 1, -25.0f, NAN, 0xf11a62bcf8a917b0ull},
        {32000, 1, 1, -20.0f, -40.0f, 0xce6df85f09912f07ull},
        {48000, 512, 4, -40.0f, -3.0f, 0xb06286525aa5ca3full},
        {2000, 512, 1, -20.0f, NAN, 0xf2ac35bddd06a4acull},
        {22050, 333, 2, -15.0f, -35.0f, 0x96a3885dfb72b52bull},
    };
    for (const Fingerprint& f : cases) {
        const uint64_t hash = Hash(f);
        EXPECT_EQ(hash, f.hash) << f.rate << " Hz, N=" << f.frameLen << ", C=" << f.channels
                                << ": got 0x" << std::hex << hash << "ull";
    }
}

#if defined(ANS_FORCE_KERNELS)
// In a build with the kernel set forced, the fingerprints above are that set's.
TEST(Fingerprint, ComeFromTheForcedKernelSet) {
    EXPECT_STREQ(ActiveKernels().name, ANS_FORCE_KERNELS);
    EXPECT_STREQ(ActivePipelineKernels().name, ANS_FORCE_KERNELS);
}
#endif

}  // namespace

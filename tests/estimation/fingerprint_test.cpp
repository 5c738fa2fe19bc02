#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "estimation/fingerprints.h"
#include "fft/vector_kernels.h"
#include "state/pipeline_kernels.h"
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

// The hash of the output of `seconds` of the test signal; `halfWay` runs on
// the engine before the block in the middle.
uint64_t Hash(int rate, int frameLen, int channels, float depth, bool workers, double seconds,
              const std::function<void(ansHandle)>& start,
              const std::function<void(ansHandle)>& halfWay) {
    const int blocks = static_cast<int>(seconds * rate) / frameLen;
    const std::vector<float> in = TestSignal(rate, blocks * frameLen, channels);
    auto engine = MakeEngine(frameLen, channels, rate, depth, workers);
    start(engine.get());
    const std::size_t block = static_cast<std::size_t>(frameLen) * channels;
    std::vector<float> out(block);
    BitHash hash;
    for (int b = 0; b < blocks; ++b) {
        if (b == blocks / 2) halfWay(engine.get());
        ansProcess(engine.get(), in.data() + b * block, out.data());
        hash.Add(out.data(), block);
    }
    return hash.Value();
}

uint64_t Hash(const Fingerprint& f) {
    return Hash(
        f.rate, f.frameLen, f.channels, f.depth, false, kFingerprintSeconds, [](ansHandle) {},
        [&f](ansHandle h) {
            if (!std::isnan(f.laterDepth)) ansSet(h, f.laterDepth);
        });
}

uint64_t Hash(const SpeechFingerprint& f) {
    const auto speech = [](ansHandle h) { ASSERT_EQ(ansSetMode(h, ANS_MODE_SPEECH), 0); };
    const auto nothing = [](ansHandle) {};
    return Hash(f.rate, f.frameLen, f.channels, f.depth, f.workers, kSpeechFingerprintSeconds,
                f.fromHalfWay ? nothing : speech, f.fromHalfWay ? speech : nothing);
}

// Any change that moves a single output bit fails here.
TEST(Fingerprint, OutputBitsAreUnchanged) {
    for (const Fingerprint& f : kFingerprints) {
        const uint64_t hash = Hash(f);
        EXPECT_EQ(hash, f.hash) << f.rate << " Hz, N=" << f.frameLen << ", C=" << f.channels
                                << ": got 0x" << std::hex << hash << "ull";
    }
}

// Speech mode, the same on every processor and kernel set, with workers
// and without.
TEST(Fingerprint, SpeechModeOutputBitsAreUnchanged) {
    for (const SpeechFingerprint& f : kSpeechFingerprints) {
        const uint64_t hash = Hash(f);
        EXPECT_EQ(hash, f.hash) << f.rate << " Hz, N=" << f.frameLen << ", C=" << f.channels
                                << (f.workers ? ", workers" : "") << ": got 0x" << std::hex << hash
                                << "ull";
    }
}

#if defined(ANS_FORCE_KERNELS)
// In a build with the kernel set forced, the fingerprints above are that set's.
TEST(Fingerprint, ComeFromTheForcedKernelSet) {
    EXPECT_STREQ(ActiveKernels().name, ANS_FORCE_KERNELS);
    EXPECT_STREQ(ActivePipelineKernels().name, ANS_FORCE_KERNELS);
    EXPECT_EQ(ActivePipelineKernels().set, ActiveKernels().set);
}
#endif

}  // namespace

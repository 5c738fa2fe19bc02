#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "estimation/fingerprints.h"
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

// Any change that moves a single output bit fails here.
TEST(Fingerprint, OutputBitsAreUnchanged) {
    for (const Fingerprint& f : kFingerprints) {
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

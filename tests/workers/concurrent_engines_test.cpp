#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "test_support.h"

using namespace ans_test;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderTsan = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderTsan = true;
#else
constexpr bool kUnderTsan = false;
#endif
#else
constexpr bool kUnderTsan = false;
#endif

constexpr int kEngines = 64;
constexpr int kThreads = 16;
constexpr int kRounds = 8;  // each round hands every engine to another thread
constexpr int kCalls = kUnderTsan ? 160 : 2000;

struct Config {
    int rate, frameLen, channels;
};

// Mostly the cheaper narrow- and wide-band transforms and few channels, so
// that thousands of calls per engine stay within a few seconds; every rate
// rule is present.
const Config kConfigs[] = {{8000, 80, 1},  {16000, 160, 1}, {8000, 128, 2}, {48000, 480, 1},
                           {16000, 37, 1}, {8000, 1, 2},    {44100, 96, 1}, {16000, 256, 3}};

uint64_t Fnv1a(const std::vector<float>& block) {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    for (std::size_t i = 0; i < block.size() * sizeof(float); ++i) {
        h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

// One engine's whole life: its input is a pure function of (engine, call),
// so the run alone and the run among the others see the same stream.
class Stream {
  public:
    explicit Stream(int index)
        : m_index(index),
          m_config(kConfigs[index % (sizeof kConfigs / sizeof kConfigs[0])]),
          m_workers(index % 2 == 1),
          m_inPlace(index % 4 == 3),
          m_in(static_cast<std::size_t>(m_config.frameLen) * m_config.channels),
          m_out(m_in.size()) {
        m_hashes.reserve(kCalls);
    }

    bool Open(bool workers) {
        m_engine = MakeEngine(m_config.frameLen, m_config.channels, m_config.rate,
                              -15.0f - static_cast<float>(m_index % 5) * 10.0f, workers);
        m_hashes.clear();
        return m_engine != nullptr;
    }

    void Call(int call) {
        if (call % 300 == 150) {
            static const float kDepths[] = {-40.0f, -6.0f, NAN, -90.0f, -25.0f};
            ansSet(m_engine.get(), kDepths[(m_index + call / 300) % 5]);
        }
        TestRandom noise(static_cast<uint32_t>(m_index * 7919 + call));
        const bool burst = (call / 40 + m_index) % 3 == 0;
        for (std::size_t i = 0; i < m_in.size(); ++i) {
            m_in[i] = 0.05f * noise.Uniform() + (burst ? 0.3f * std::sin(0.02f * i + call) : 0.0f);
        }
        if (m_inPlace) {
            m_out = m_in;
            ansProcess(m_engine.get(), m_out.data(), m_out.data());
        } else {
            ansProcess(m_engine.get(), m_in.data(), m_out.data());
        }
        m_hashes.push_back(Fnv1a(m_out));
    }

    void Close() { m_engine.reset(); }
    const std::vector<uint64_t>& Hashes() const { return m_hashes; }
    bool Workers() const { return m_workers; }

  private:
    const int m_index;
    const Config m_config;
    const bool m_workers;
    const bool m_inPlace;
    Engine m_engine;
    std::vector<float> m_in, m_out;
    std::vector<uint64_t> m_hashes;  // one per call
};

// 64 engines, half with workers, driven from 16 threads at once, each engine
// passing to another thread every round, against each stream run alone first.
// The runs alone go without workers, which give the same bits (see
// channel_workers_test.cpp) and take a third of the time.
TEST(ConcurrentEngines, SixtyFourEnginesOnSixteenThreadsMatchTheirRunsAlone) {
    std::vector<Stream> streams;
    for (int e = 0; e < kEngines; ++e) streams.emplace_back(e);

    std::vector<std::vector<uint64_t>> alone(kEngines);
    for (int e = 0; e < kEngines; ++e) {
        ASSERT_TRUE(streams[e].Open(false)) << e;
        for (int call = 0; call < kCalls; ++call) streams[e].Call(call);
        alone[e] = streams[e].Hashes();
        streams[e].Close();
    }

    for (Stream& s : streams) ASSERT_TRUE(s.Open(s.Workers()));
    const int perRound = kCalls / kRounds;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int call = round * perRound; call < (round + 1) * perRound; ++call) {
                    for (int e = (t + round) % kThreads; e < kEngines; e += kThreads) {
                        streams[e].Call(call);
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }

    for (int e = 0; e < kEngines; ++e) {
        const std::vector<uint64_t>& together = streams[e].Hashes();
        ASSERT_EQ(together.size(), alone[e].size());
        for (std::size_t call = 0; call < together.size(); ++call) {
            ASSERT_EQ(together[call], alone[e][call])
                << "engine " << e << (streams[e].Workers() ? " (workers)" : "") << ", call "
                << call;
        }
        streams[e].Close();
    }
}

}  // namespace

// A deterministic noisy test signal: steady white noise under tone bursts
// that come and go, different on each channel. Every sample is a multiple of
// 1/32768, so it survives 16-bit files and hosts' integer paths unchanged.
#ifndef ANS_PLUGINS_TESTS_TEST_SIGNAL_H
#define ANS_PLUGINS_TESTS_TEST_SIGNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ans_plugins {

std::vector<float> noisySignal(int32_t rate, int32_t channels, size_t frames);

}  // namespace ans_plugins

#endif

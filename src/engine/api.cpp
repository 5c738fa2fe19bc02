#include <cstdint>
#include <limits>
#include <new>

#include "ans.h"
#include "engine/band_tables.h"
#include "engine/noise_suppressor.h"

namespace {

// The limits the engine's buffers depend on; outside them set-up would size
// buffers that the pipeline overruns.
bool ArgumentsFit(int32_t frameLen, int32_t channels, int32_t sampleRate) {
    constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
    if (frameLen < 1 || channels < 1 || sampleRate <= 0) return false;
    if (sampleRate > kMaxInt / 200) return false;
    if (2 * static_cast<int64_t>(frameLen) > ConfigForRate(sampleRate).fftSize) return false;
    // Block indices i * C + c are formed in 32-bit arithmetic.
    return static_cast<int64_t>(frameLen) * channels <= kMaxInt;
}

}  // namespace

extern "C" {

ANS_API ansHandle ansInit(int32_t frameLen, int32_t channels, int32_t sampleRate,
                          float suppressDb, uint8_t useWorkers) {
    if (!ArgumentsFit(frameLen, channels, sampleRate)) return nullptr;
    CNoiseSuppressor* engine = new (std::nothrow) CNoiseSuppressor();
    if (engine == nullptr) return nullptr;
    if (!engine->Initialize(frameLen, channels, sampleRate, suppressDb, useWorkers != 0)) {
        delete engine;
        return nullptr;
    }
    return engine;
}

ANS_API void ansSet(ansHandle handle, float suppressDb) {
    if (handle == nullptr) return;
    static_cast<CNoiseSuppressor*>(handle)->SetGainFloor(suppressDb);
}

ANS_API void ansProcess(ansHandle handle, const float* input, float* output) {
    if (handle == nullptr) return;
    static_cast<CNoiseSuppressor*>(handle)->ProcessFrame(input, output);
}

ANS_API void ansRelease(ansHandle handle) {
    delete static_cast<CNoiseSuppressor*>(handle);
}

}  // extern "C"

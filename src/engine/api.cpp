#include <cstdint>
#include <limits>
#include <new>

#include "ans.h"
#include "common/fp_environment.h"
#include "state/noise_suppressor.h"

namespace {

// The limits the engine's buffers depend on; outside them set-up would size
// buffers that the pipeline overruns. The block limit is half the transform
// length of the rate's configuration (checked against it by the tests).
bool ArgumentsFit(int32_t frameLen, int32_t channels, int32_t sampleRate) {
    if (frameLen < 1 || channels < 1 || sampleRate < 1) return false;
    if (sampleRate > ANS_MAX_SAMPLE_RATE) return false;
    if (frameLen > ANS_MAX_FRAME_LEN(sampleRate)) return false;
    // Block indices i * C + c are formed in 32-bit arithmetic.
    return static_cast<int64_t>(frameLen) * channels <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Every exported function holds a CLibraryFpScope for its whole body, so that
// it computes alike whatever the caller's floating-point environment and gives
// that environment back unchanged (tests/engine/exported_symbols.sh checks
// that each one does).
extern "C" {

ANS_API ansHandle ansInit(int32_t frameLen, int32_t channels, int32_t sampleRate, float suppressDb,
                          uint8_t useWorkers) {
    const CLibraryFpScope scope;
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
    const CLibraryFpScope scope;
    if (handle == nullptr) return;
    static_cast<CNoiseSuppressor*>(handle)->SetGainFloor(suppressDb);
}

ANS_API int ansSetMode(ansHandle handle, int32_t mode) {
    const CLibraryFpScope scope;
    if (handle == nullptr) return -1;
    return static_cast<CNoiseSuppressor*>(handle)->SetMode(mode) ? 0 : -1;
}

ANS_API void ansProcess(ansHandle handle, const float* input, float* output) {
    const CLibraryFpScope scope;
    if (handle == nullptr) return;
    static_cast<CNoiseSuppressor*>(handle)->ProcessFrame(input, output);
}

ANS_API void ansRelease(ansHandle handle) {
    const CLibraryFpScope scope;
    delete static_cast<CNoiseSuppressor*>(handle);
}

}  // extern "C"

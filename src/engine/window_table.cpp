#include "engine/window_table.h"

#include <pthread.h>

#include "common/allocation.h"
#include "common/float_math.h"
#include "fft/pi.h"

namespace {

// One window in use: its length, how many engines hold it, its values.
struct SharedWindow {
    int frameLen;
    int users;
    float* values;
    SharedWindow* next;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
SharedWindow* g_windows = nullptr;  // guarded by g_lock

// w[n] = sin(pi n / 2N), n < 2N, with the angle formed in double from the
// float values of n and 2N, rounded to float, and its sine taken by Sin.
void Fill(float* window, int frameLen) {
    const int frame = 2 * frameLen;
    const double span = static_cast<double>(static_cast<float>(frame));
    for (int n = 0; n < frame; ++n) {
        const double turn = static_cast<double>(static_cast<float>(n)) * kPi;
        const float angle = static_cast<float>(turn / span);
        window[n] = Sin(angle);
    }
}

SharedWindow* Build(int frameLen) {
    SharedWindow* entry = AllocArray<SharedWindow>(1);
    if (entry == nullptr) return nullptr;
    entry->values = AllocArray<float>(2 * static_cast<std::size_t>(frameLen));
    if (entry->values == nullptr) {
        FreeArray(entry);
        return nullptr;
    }
    entry->frameLen = frameLen;
    Fill(entry->values, frameLen);
    return entry;
}

}  // namespace

const float* AcquireWindow(int frameLen) {
    pthread_mutex_lock(&g_lock);
    SharedWindow* entry = g_windows;
    while (entry != nullptr && entry->frameLen != frameLen) entry = entry->next;
    if (entry == nullptr) {
        entry = Build(frameLen);
        if (entry != nullptr) {
            entry->next = g_windows;
            g_windows = entry;
        }
    }
    if (entry != nullptr) ++entry->users;
    pthread_mutex_unlock(&g_lock);
    return entry != nullptr ? entry->values : nullptr;
}

void ReleaseWindow(const float* window) {
    if (window == nullptr) return;
    pthread_mutex_lock(&g_lock);
    SharedWindow** link = &g_windows;
    while (*link != nullptr && (*link)->values != window) link = &(*link)->next;
    SharedWindow* entry = *link;
    if (entry != nullptr && --entry->users == 0) {
        *link = entry->next;
        FreeArray(entry->values);
        FreeArray(entry);
    }
    pthread_mutex_unlock(&g_lock);
}

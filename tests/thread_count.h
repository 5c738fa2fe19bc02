#pragma once

// The threads of this process, for the checks that an engine starts and
// stops its workers: the unit tests and the soak program.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX  // no min and max macros to break std::min and std::max
#endif
#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

#include <chrono>
#include <thread>

namespace ans_test {

#if defined(_WIN32)
// Threads of this process, from a snapshot of the system's threads.
inline int ThreadCount() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == self;
    }
    CloseHandle(snapshot);
    return count;
}
#else
// Threads of this process, from /proc.
inline int ThreadCount() {
    DIR* dir = opendir("/proc/self/task");
    int count = 0;
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}
#endif

// A thread that has been joined can stay listed for a moment, so
// the checks poll, for at most 5 s, until the count has stayed the same for
// 50 ms (baseline) or reaches the expected value; each returns the last count.
inline int PollThreadCount(int expected) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    int count = ThreadCount();
    Clock::time_point changed = Clock::now();
    while (count != expected && Clock::now() < deadline) {
        if (expected < 0 && Clock::now() - changed >= std::chrono::milliseconds(50)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int now = ThreadCount();
        if (now != count) changed = Clock::now();
        count = now;
    }
    return count;
}
inline int SettledThreadCount() {
    return PollThreadCount(-1);
}
inline int ThreadCountOnceAt(int expected) {
    return PollThreadCount(expected);
}

}  // namespace ans_test

#include "workers/thread_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Runs body on a thread of its own and tells whether it finished within a
// generous deadline. A hang ends the test program with a message (the
// blocked thread still uses this frame), not a test that never ends.
template <typename Body>
bool FinishesInTime(Body body) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        body();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done) {
        std::fprintf(stderr, "a thread-signal call did not return within 10 s\n");
        std::abort();
    }
    thread.join();
    return true;
}

// A signal that is never used can be destroyed at once, and one constructed
// in the storage of a destroyed one starts unnotified: its first Notify is
// the one a Wait takes, and the mutex is free.
TEST(ThreadSignal, DestroyedRightAfterConstruction) {
    for (int i = 0; i < 100; ++i) {
        CThreadSignal unused;
    }
    std::atomic<int> woken{0};
    EXPECT_TRUE(FinishesInTime([&] {
        for (int i = 0; i < 100; ++i) {
            CThreadSignal signal;
            signal.Lock();
            signal.Unlock();
            signal.Notify();
            signal.Lock();
            signal.Wait();
            signal.Unlock();
            ++woken;
        }
    }));
    EXPECT_EQ(woken.load(), 100);
}

// Notify does not wait for a waiter: it returns at once, and the notification
// is kept, so the next Wait returns without another Notify.
TEST(ThreadSignal, NotifyWithNobodyWaitingReturns) {
    CThreadSignal signal;
    EXPECT_TRUE(FinishesInTime([&] { signal.Notify(); }));
    EXPECT_TRUE(FinishesInTime([&] {
        signal.Lock();
        signal.Wait();
        signal.Unlock();
    }));
}

// The notifier cannot get through while the waiter holds the mutex outside
// Wait; it completes once the waiter waits, and wakes it.
TEST(ThreadSignal, NotifyBlocksUntilTheWaiterWaits) {
    CThreadSignal signal;
    std::atomic<bool> notified{false};
    signal.Lock();
    std::thread notifier([&] {
        signal.Notify();
        notified = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(notified.load());
    signal.Wait();
    signal.Unlock();
    notifier.join();
    EXPECT_TRUE(notified.load());
}

// After Wait returns the waiter holds the mutex again: a Notify issued from
// then on waits for the next Wait.
TEST(ThreadSignal, WaiterHoldsTheMutexAfterWait) {
    CThreadSignal signal;
    std::atomic<bool> woken{false};
    std::atomic<int> notifications{0};
    signal.Lock();
    std::thread notifier([&] {
        signal.Notify();
        ++notifications;
        while (!woken) std::this_thread::yield();
        signal.Notify();
        ++notifications;
    });
    signal.Wait();
    woken = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(notifications.load(), 1);
    signal.Wait();
    signal.Unlock();
    notifier.join();
    EXPECT_EQ(notifications.load(), 2);
}

// Many hand-overs in a row: none is lost, none is taken twice.
TEST(ThreadSignal, PingPongLosesNoWakeUp) {
    CThreadSignal ping, pong;
    int value = 0;
    ping.Lock();
    std::thread partner([&] {
        pong.Lock();
        ping.Notify();
        for (int i = 0; i < 2000; ++i) {
            pong.Wait();
            ++value;
            ping.Notify();
        }
        pong.Unlock();
    });
    ping.Wait();
    for (int i = 0; i < 2000; ++i) {
        pong.Notify();
        ping.Wait();
        ASSERT_EQ(value, i + 1);
    }
    ping.Unlock();
    partner.join();
}

}  // namespace

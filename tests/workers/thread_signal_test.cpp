#include "workers/thread_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(ThreadSignal, DestroyedRightAfterConstruction) {
    for (int i = 0; i < 100; ++i) {
        CThreadSignal signal;
    }
}

TEST(ThreadSignal, NotifyWithNobodyWaitingReturns) {
    CThreadSignal signal;
    signal.Notify();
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

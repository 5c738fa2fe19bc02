// Linked with --wrap for calloc, free, pthread_create and the nothrow forms of
// operator new: the k-th allocation or thread start inside ansInit fails.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "ans.h"
#include "test_support.h"

namespace {

enum class Target { kNone, kAllocation, kThread };

// A thread that ansInit starts gets its own copies of these in their initial state, so its
// allocations are neither counted nor failed. The numbering of failures therefore does not depend
// on how threads are scheduled.
thread_local Target t_target = Target::kNone;  // armed only on the test's thread
// Counted from 1. The counters are incremented before they are compared, so 0 matches nothing and
// a run with 0 counts without failing.
thread_local int t_failAt = 0;
thread_local int t_allocations = 0;
thread_local int t_threads = 0;
thread_local std::set<void*>* t_live = nullptr;  // arrays obtained and not yet freed

// The calloc and operator new wrappers share this one count, so k runs over both kinds in the
// order ansInit makes them. Just the k-th call fails; the ones after it succeed again, which lets
// the clean-up path allocate. With kThread armed it counts but returns false.
bool FailAllocation() {
    if (t_target == Target::kNone) return false;
    ++t_allocations;
    return t_target == Target::kAllocation && t_allocations == t_failAt;
}

}  // namespace

extern "C" {
void* __real_calloc(std::size_t count, std::size_t size);
void* __wrap_calloc(std::size_t count, std::size_t size) {
    if (FailAllocation()) return nullptr;
    void* p = __real_calloc(count, size);
    // The set takes its nodes from the throwing operator new, which is not wrapped, so recording
    // an array does not disturb the count or re-enter this function.
    if (t_live != nullptr) t_live->insert(p);
    return p;
}

void __real_free(void* p);
void __wrap_free(void* p) {
    // Erasing a pointer that is not in the set does nothing, so memory obtained before t_live was
    // armed can be freed here too.
    if (t_live != nullptr) t_live->erase(p);
    __real_free(p);
}

// The nothrow forms of operator new, by their mangled names (SIZE_CODE is
// size_t's letter in them).
void* RealNew(std::size_t size,
              const std::nothrow_t& tag) __asm__("__real__Znw" SIZE_CODE "RKSt9nothrow_t");
void* WrapNew(std::size_t size,
              const std::nothrow_t& tag) __asm__("__wrap__Znw" SIZE_CODE "RKSt9nothrow_t");
void* WrapNew(std::size_t size, const std::nothrow_t& tag) {
    return FailAllocation() ? nullptr : RealNew(size, tag);
}

void* RealNewArray(std::size_t size,
                   const std::nothrow_t& tag) __asm__("__real__Zna" SIZE_CODE "RKSt9nothrow_t");
void* WrapNewArray(std::size_t size,
                   const std::nothrow_t& tag) __asm__("__wrap__Zna" SIZE_CODE "RKSt9nothrow_t");
void* WrapNewArray(std::size_t size, const std::nothrow_t& tag) {
    return FailAllocation() ? nullptr : RealNewArray(size, tag);
}

int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*entry)(void*),
                          void* arg);
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*entry)(void*),
                          void* arg) {
    if (t_target != Target::kNone) {
        ++t_threads;
        // pthread_create reports failure through its return value, not errno. The real call is
        // skipped, so no thread exists and *thread stays unwritten; the caller must not join it.
        if (t_target == Target::kThread && t_threads == t_failAt) return EAGAIN;
    }
    return __real_pthread_create(thread, attr, entry, arg);
}
}

namespace {

struct Config {
    int frameLen, channels, rate;
    bool workers;
};

// Counts the allocations and thread starts of one successful set-up.
void CountSetUp(const Config& c, int& allocations, int& threads) {
    // Armed with ordinal 0, so the calls are counted and none fails. Disarming before ansRelease
    // keeps the release out of the counts, which are read afterwards.
    t_target = Target::kAllocation;
    t_failAt = 0;
    t_allocations = t_threads = 0;
    ansHandle h = ansInit(c.frameLen, c.channels, c.rate, -20.0f, c.workers);
    t_target = Target::kNone;
    ASSERT_NE(h, nullptr);
    ansRelease(h);
    allocations = t_allocations;
    threads = t_threads;
}

// Arms the k-th failure for the one ansInit call and disarms it before any assertion, whose own
// allocations would otherwise be counted. The set `live` then holds the arrays that calloc gave
// during the call and that were not freed by its end.
void ExpectCleanFailure(const Config& c, Target target, int k) {
    std::set<void*> live;
    const int before = ans_test::SettledThreadCount();
    t_target = target;
    t_failAt = k;
    t_allocations = t_threads = 0;
    t_live = &live;
    ansHandle h = ansInit(c.frameLen, c.channels, c.rate, -20.0f, c.workers);
    t_target = Target::kNone;
    t_live = nullptr;
    EXPECT_EQ(h, nullptr) << "failure " << k << " was not reported";
    ansRelease(h);
    EXPECT_EQ(ans_test::ThreadCountOnceAt(before), before)
        << "failure " << k << " left threads behind";
    EXPECT_TRUE(live.empty()) << "failure " << k << " leaked " << live.size() << " arrays";
}

class FaultInjection : public ::testing::TestWithParam<Config> {};

// If the counting run fails, its ASSERT returns from CountSetUp alone and leaves both counts at 0;
// the check on the count below then ends this test.
TEST_P(FaultInjection, EveryAllocationFailureIsCleanAndReported) {
    int allocations = 0, threads = 0;
    CountSetUp(GetParam(), allocations, threads);
    // The wrapper sees at least the engine and its one block (which holds
    // the transform and the minimum floor's arrays too).
    ASSERT_GE(allocations, 2);
    for (int k = 1; k <= allocations; ++k) ExpectCleanFailure(GetParam(), Target::kAllocation, k);
}

TEST_P(FaultInjection, EveryThreadStartFailureIsCleanAndReported) {
    int allocations = 0, threads = 0;
    CountSetUp(GetParam(), allocations, threads);
    EXPECT_EQ(threads, GetParam().workers ? GetParam().channels : 0);
    // With five channels and workers, k = 5 fails when four threads are already running, so set-up
    // has to stop those as well as free its memory.
    for (int k = 1; k <= threads; ++k) ExpectCleanFailure(GetParam(), Target::kThread, k);
}

INSTANTIATE_TEST_SUITE_P(Configurations, FaultInjection,
                         ::testing::Values(Config{480, 2, 48000, true}, Config{160, 5, 16000, true},
                                           Config{80, 3, 8000, false},
                                           Config{480, 1, 48000, false}),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             const Config& c = info.param;
                             return std::to_string(c.channels) + "ch" + std::to_string(c.rate) +
                                    (c.workers ? "Workers" : "Sequential");
                         });

}  // namespace

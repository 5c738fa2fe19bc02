// Counts heap allocations made by anyone in the process while counting is
// on, the plugins and the library included. In the regular build the test
// executable replaces malloc and friends (glibc); under AddressSanitizer or
// ThreadSanitizer, whose allocator owns malloc, the sanitizer's allocation
// hook counts instead.
#ifndef ANS_PLUGINS_TESTS_ALLOCATION_COUNTER_H
#define ANS_PLUGINS_TESTS_ALLOCATION_COUNTER_H

#include <cstddef>

namespace ans_plugins {

class CountAllocations {
  public:
    CountAllocations();
    ~CountAllocations();
    size_t count() const;
};

}  // namespace ans_plugins

#endif

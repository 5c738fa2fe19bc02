/*
 * Counts process-wide heap allocations while a CountAllocations object is alive. Either the
 * sanitizer's malloc hook or the replaced malloc family calls note(), which adds to a shared
 * atomic total while a shared flag is set. As all objects share that state, their lifetimes must
 * not overlap: a second one would zero the first one's total, and its end would stop the counting.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ANS_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ANS_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};

// Runs inside malloc, so it must not allocate, or it would recurse. Relaxed order is enough
// because no other data depends on these atomics.
void note() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#ifdef ANS_SANITIZER_ALLOCATOR

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*,
                                                                          size_t),
                                                         void (*onFree)(const volatile void*));

namespace {
void onMalloc(const volatile void*, size_t) {
    note();
}
void onFree(const volatile void*) {}

// Installed before main, so it is in place before any counting starts.
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace

#else

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    note();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    note();
    return __libc_calloc(n, size);
}
// Each call counts once, even when the block stays in place.
void* realloc(void* p, size_t n) {
    note();
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    note();
    return __libc_memalign(alignment, n);
}
// memalign does the counting; a note() here would count twice.
void* aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

#endif

namespace ans_plugins {

// Zeroing comes first, so an allocation noted by another thread once counting is on is not wiped.
CountAllocations::CountAllocations() {
    allocations = 0;
    counting = true;
}

CountAllocations::~CountAllocations() {
    counting = false;
}

size_t CountAllocations::count() const {
    return allocations.load();
}

}  // namespace ans_plugins

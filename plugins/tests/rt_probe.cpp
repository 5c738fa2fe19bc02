// A probe for the real-time rules of the LV2 plugins inside a live host. It
// is both preloaded into the host (LD_PRELOAD, so its allocation, lock and
// system-call wrappers come first) and loaded by the host as the binary of a
// bundle that names the plugins: its descriptors forward to the real
// plugin's ($ANS_RT_PROBE_PLUGIN) and wrap run(), counting what the calling
// thread does inside it. Loaded twice by the same path, it is one object, so
// both roles share the counters. At exit, and when an instance is cleaned
// up, the totals go to $ANS_RT_PROBE_REPORT as one line:
//   runs R frames F allocations A locks L syscalls S faults P waits W
// faults are the page faults of the thread inside run(), waits its
// voluntary context switches (getrusage, taken outside the counted span).
#include <dlfcn.h>
#include <fcntl.h>
#include <lv2/core/lv2.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

__thread bool tInRun __attribute__((tls_model("initial-exec"))) = false;

struct Totals {
    std::atomic<unsigned long> runs{0}, frames{0}, allocations{0}, locks{0}, syscalls{0}, faults{0},
        waits{0};
} gTotals;

// Counts one event of a kind when the calling thread is inside run().
void note(std::atomic<unsigned long>& kind) {
    if (tInRun) kind.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a wrapped function, found once.
template <typename F>
F next(F& slot, const char* name) {
    if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}

#define ANS_FORWARD(ret, name, params, args, kind) \
    extern "C" ret name params {                   \
        static ret(*real) params = nullptr;        \
        note(gTotals.kind);                        \
        return next(real, #name) args;             \
    }

}  // namespace

// Allocation: glibc's own entry points (dlsym itself allocates).
#define ANS_COUNTED_ALLOCATION(name, params, call) \
    extern "C" void* name params {                 \
        note(gTotals.allocations);                 \
        return call;                               \
    }
extern "C" void* __libc_malloc(size_t);
ANS_COUNTED_ALLOCATION(malloc, (size_t n), __libc_malloc(n))
extern "C" void* __libc_calloc(size_t, size_t);
ANS_COUNTED_ALLOCATION(calloc, (size_t n, size_t size), __libc_calloc(n, size))
extern "C" void* __libc_realloc(void*, size_t);
ANS_COUNTED_ALLOCATION(realloc, (void* p, size_t n), __libc_realloc(p, n))
extern "C" void* __libc_memalign(size_t, size_t);
ANS_COUNTED_ALLOCATION(memalign, (size_t alignment, size_t n), __libc_memalign(alignment, n))
ANS_COUNTED_ALLOCATION(aligned_alloc, (size_t alignment, size_t n), __libc_memalign(alignment, n))

extern "C" int posix_memalign(void** out, size_t alignment, size_t n) {
    note(gTotals.allocations);
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

// Locks and waits.
ANS_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m), locks)
ANS_FORWARD(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), locks)
ANS_FORWARD(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), locks)
ANS_FORWARD(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), locks)
ANS_FORWARD(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), locks)
ANS_FORWARD(int, pthread_cond_signal, (pthread_cond_t * c), (c), locks)
ANS_FORWARD(int, pthread_cond_broadcast, (pthread_cond_t * c), (c), locks)
ANS_FORWARD(int, sem_wait, (sem_t * s), (s), locks)
ANS_FORWARD(int, sem_post, (sem_t * s), (s), locks)

// System calls through their usual wrappers.
ANS_FORWARD(ssize_t, read, (int fd, void* buf, size_t n), (fd, buf, n), syscalls)
ANS_FORWARD(ssize_t, write, (int fd, const void* buf, size_t n), (fd, buf, n), syscalls)
ANS_FORWARD(int, close, (int fd), (fd), syscalls)
ANS_FORWARD(int, poll, (struct pollfd * fds, nfds_t n, int timeout), (fds, n, timeout), syscalls)
ANS_FORWARD(int, nanosleep, (const timespec* t, timespec* rest), (t, rest), syscalls)
ANS_FORWARD(int, clock_nanosleep, (clockid_t c, int f, const timespec* t, timespec* rest),
            (c, f, t, rest), syscalls)
ANS_FORWARD(int, usleep, (useconds_t us), (us), syscalls)
ANS_FORWARD(int, sched_yield, (), (), syscalls)
ANS_FORWARD(void*, mmap, (void* a, size_t n, int prot, int flags, int fd, off_t off),
            (a, n, prot, flags, fd, off), syscalls)
ANS_FORWARD(int, munmap, (void* a, size_t n), (a, n), syscalls)
ANS_FORWARD(int, mprotect, (void* a, size_t n, int prot), (a, n, prot), syscalls)
ANS_FORWARD(int, madvise, (void* a, size_t n, int advice), (a, n, advice), syscalls)

extern "C" int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...) = nullptr;
    note(gTotals.syscalls);
    va_list ap;
    va_start(ap, flags);
    const auto mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    return next(real, "open")(path, flags, mode);
}

extern "C" long syscall(long number, ...) {
    static long (*real)(long, ...) = nullptr;
    note(gTotals.syscalls);
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    return next(real, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace {

void writeReport() {
    const char* path = std::getenv("ANS_RT_PROBE_REPORT");
    if (!path) return;
    FILE* out = std::fopen(path, "w");
    if (!out) return;
    std::fprintf(
        out, "runs %lu frames %lu allocations %lu locks %lu syscalls %lu faults %lu waits %lu\n",
        gTotals.runs.load(), gTotals.frames.load(), gTotals.allocations.load(),
        gTotals.locks.load(), gTotals.syscalls.load(), gTotals.faults.load(), gTotals.waits.load());
    std::fclose(out);
}

__attribute__((destructor)) void reportAtExit() {
    writeReport();
}

// The real plugin's descriptors, with run() and cleanup() of our own.
const LV2_Descriptor* gReal[2] = {};
LV2_Descriptor gWrapped[2];

template <int I>
void run(LV2_Handle h, uint32_t n) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    tInRun = true;
    gReal[I]->run(h, n);
    tInRun = false;
    getrusage(RUSAGE_THREAD, &after);
    gTotals.runs.fetch_add(1);
    gTotals.frames.fetch_add(n);
    gTotals.faults.fetch_add(static_cast<unsigned long>((after.ru_minflt - before.ru_minflt) +
                                                        (after.ru_majflt - before.ru_majflt)));
    gTotals.waits.fetch_add(static_cast<unsigned long>(after.ru_nvcsw - before.ru_nvcsw));
}

template <int I>
void cleanup(LV2_Handle h) {
    gReal[I]->cleanup(h);
    writeReport();
}

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    static void* plugin = nullptr;
    if (index > 1) return nullptr;
    if (!plugin) {
        const char* path = std::getenv("ANS_RT_PROBE_PLUGIN");
        plugin = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        const auto entry =
            plugin ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(plugin, "lv2_descriptor"))
                   : nullptr;
        if (!entry) return nullptr;
        for (uint32_t i = 0; i < 2; ++i) {
            gReal[i] = entry(i);
            if (!gReal[i]) return nullptr;
            gWrapped[i] = *gReal[i];
        }
        gWrapped[0].run = run<0>;
        gWrapped[1].run = run<1>;
        gWrapped[0].cleanup = cleanup<0>;
        gWrapped[1].cleanup = cleanup<1>;
    }
    return &gWrapped[index];
}

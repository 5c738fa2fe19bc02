#include "interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "tool_error.h"

namespace denoise {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;
int gNullFd = -1;
std::atomic<const char*> gEndsProcess{nullptr};  // the name an interrupt ends the process on

// Inputs being read, as descriptor + 1 (0 marks a free slot). More inputs at once than slots
// (a batch with -j above it) are still stopped, only at the next block.
constexpr int kWatchSlots = 256;
std::atomic<int> gWatched[kWatchSlots];

void writeText(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    while (length > 0) {
        const ssize_t n = write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void onInterrupt(int) {
    gInterrupted = 1;
    if (const char* name = gEndsProcess.load()) {
        writeText("ans-denoise: ");
        writeText(name);
        writeText(": interrupted\n");
        _exit(kExitInterrupted);
    }
    for (auto& slot : gWatched) {
        const int watched = slot.load();
        if (watched > 0 && gNullFd >= 0) dup2(gNullFd, watched - 1);
    }
}

}  // namespace

void installSignalHandlers() {
    gNullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking open or read returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Over the file-size limit (ulimit -f) a write fails with EFBIG, an
    // error reported like any other, instead of killing the tool with its
    // temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
}

bool interrupted() {
    return gInterrupted != 0;
}

void checkInterrupt(const char* what) {
    if (interrupted()) throw ToolError(kExitInterrupted, std::string(what) + ": interrupted");
}

void watchInput(int fd) {
    for (auto& slot : gWatched) {
        int free = 0;
        if (slot.compare_exchange_strong(free, fd + 1)) return;
    }
}

void unwatchInput(int fd) {
    if (fd < 0) return;
    for (auto& slot : gWatched) {
        int watched = fd + 1;
        if (slot.compare_exchange_strong(watched, 0)) return;
    }
}

InterruptEndsProcess::InterruptEndsProcess(const char* name) {
    gEndsProcess.store(name);
    if (interrupted()) onInterrupt(SIGINT);  // one that came just before
}

InterruptEndsProcess::~InterruptEndsProcess() {
    gEndsProcess.store(nullptr);
}

SignalsBlocked::SignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

SignalsBlocked::~SignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace denoise

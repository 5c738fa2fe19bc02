#include "interrupt.h"

#include <signal.h>

#include <csignal>

#include "tool_error.h"

namespace denoise {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

}  // namespace

void installSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool interrupted() { return gInterrupted != 0; }

void checkInterrupt(const char* what) {
    if (interrupted()) throw ToolError(130, std::string(what) + ": interrupted");
}

}  // namespace denoise

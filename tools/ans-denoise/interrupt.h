// Ctrl-C and SIGTERM stop the run cleanly: exit 130, nothing committed and
// no temporary file left behind. A closed downstream pipe shows up as a
// write error, not a kill.
#pragma once

#include <signal.h>

namespace denoise {

void installSignalHandlers();
bool interrupted();
// Throws a ToolError (status 130) naming `what` when an interrupt has arrived.
void checkInterrupt(const char* what);

// While `fd` is watched, an interrupt points it at /dev/null, so that a read
// stalled on a pipe or FIFO ends at once (libsndfile retries on EINTR).
void watchInput(int fd);
void unwatchInput(int fd);

// While one exists, an interrupt ends the process at once, with the message
// "ans-denoise: NAME: interrupted" and status 130: around a library call
// that may never return (libsndfile's open of a hostile header) at a point
// where nothing is to be cleaned up. `name` must outlive the object.
class InterruptEndsProcess {
  public:
    explicit InterruptEndsProcess(const char* name);
    ~InterruptEndsProcess();
    InterruptEndsProcess(const InterruptEndsProcess&) = delete;
    InterruptEndsProcess& operator=(const InterruptEndsProcess&) = delete;
};

// Blocks SIGINT and SIGTERM in the calling thread for its lifetime, so that
// the threads started meanwhile leave them to the thread that reads input.
class SignalsBlocked {
  public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t saved_;
};

}  // namespace denoise

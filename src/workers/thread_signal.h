#pragma once

#include <pthread.h>

// One-to-one wake-up between two threads: a mutex and a condition variable.
// The waiter takes the mutex before it does whatever leads the other thread
// to notify, and keeps it until it waits, so a notification can neither come
// too early nor be lost. At most one thread waits on a signal.
class CThreadSignal {
  public:
    CThreadSignal();
    ~CThreadSignal();
    CThreadSignal(const CThreadSignal&) = delete;
    CThreadSignal& operator=(const CThreadSignal&) = delete;

    void Lock();
    void Unlock();
    // Precondition: the caller holds the mutex. Returns, holding it again,
    // only after a Notify; a spurious wake-up of the condition variable
    // waits again.
    void Wait();
    // Precondition: the caller does not hold the mutex.
    void Notify();

  private:
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
    bool m_notified;  // set by Notify under the mutex, cleared by Wait
};

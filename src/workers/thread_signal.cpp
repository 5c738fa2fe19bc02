/*
 * Pairs a condition variable with a flag under one mutex, so a wake-up counts only once Notify has
 * set the flag.
 */
#include "workers/thread_signal.h"

CThreadSignal::CThreadSignal() : m_notified(false) {
    pthread_cond_init(&m_condition, nullptr);
    pthread_mutex_init(&m_mutex, nullptr);
}

CThreadSignal::~CThreadSignal() {
    pthread_mutex_destroy(&m_mutex);
    pthread_cond_destroy(&m_condition);
}

void CThreadSignal::Lock() {
    pthread_mutex_lock(&m_mutex);
}

void CThreadSignal::Unlock() {
    pthread_mutex_unlock(&m_mutex);
}

void CThreadSignal::Wait() {
    while (!m_notified) pthread_cond_wait(&m_condition, &m_mutex);
    // Consumes the notification; several Notify calls before this point count as one.
    m_notified = false;
}

void CThreadSignal::Notify() {
    pthread_mutex_lock(&m_mutex);
    m_notified = true;
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

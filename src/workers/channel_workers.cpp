/*
 * Runs one thread per channel, handing over each frame through signals. Start-up waits until each
 * worker holds its work mutex; a dispatch then wakes all workers and waits for every one, and
 * shutdown wakes them with m_quit set. Each waiting side locks its signal before the other can
 * notify it.
 */
#include <new>

#include "common/allocation.h"
#include "common/fp_environment.h"
#include "state/noise_suppressor.h"
#include "workers/thread_signal.h"

namespace {

// Start record of a worker thread; the worker copies it before it reports.
struct WorkerArgs {
    int channel;
    CNoiseSuppressor* engine;
};

void* WorkerEntry(void* argument) {
    const WorkerArgs args = *static_cast<const WorkerArgs*>(argument);
    args.engine->WorkerLoop(args.channel);
    return nullptr;
}

}  // namespace

bool CNoiseSuppressor::StartWorkers() {
    const int c = m_channels;
    m_workSignals = new (std::nothrow) CThreadSignal[c];
    m_doneSignals = new (std::nothrow) CThreadSignal[c];
    m_readySignals = new (std::nothrow) CThreadSignal[c];
    m_workers = AllocArray<pthread_t>(c);
    if (!m_workSignals || !m_doneSignals || !m_readySignals || !m_workers) return false;
    m_quit = false;

    WorkerArgs args;
    for (int ch = 0; ch < c; ++ch) {
        // Held across thread creation, so the worker's ready report blocks until Wait releases the
        // mutex. The report also marks args as copied, which lets the next pass reuse it.
        m_readySignals[ch].Lock();
        args.channel = ch;
        args.engine = this;
        if (pthread_create(&m_workers[ch], nullptr, WorkerEntry, &args) != 0) {
            m_readySignals[ch].Unlock();
            return false;  // the destructor stops the workers already started
        }
        ++m_startedWorkers;
        m_readySignals[ch].Wait();
        m_readySignals[ch].Unlock();
    }
    return true;
}

void CNoiseSuppressor::WorkerLoop(int channel) {
    // The worker's thread belongs to the library: its environment is set once.
    ApplyLibraryFpEnvironment();
    CThreadSignal& work = m_workSignals[channel];
    // Kept while frames are processed and released only inside Wait, so a Notify for the next
    // frame blocks until this worker waits again.
    work.Lock();
    m_readySignals[channel].Notify();
    for (;;) {
        work.Wait();
        if (m_quit) break;
        AnalyseFrame(channel);
        SynthesiseFrame(channel);
        m_doneSignals[channel].Notify();
    }
    work.Unlock();
}

void CNoiseSuppressor::DispatchChannels() {
    const int c = m_channels;
    // All done mutexes are taken before any worker wakes, and all workers wake before the first
    // wait, so the channels run in parallel.
    for (int ch = 0; ch < c; ++ch) m_doneSignals[ch].Lock();
    for (int ch = 0; ch < c; ++ch) m_workSignals[ch].Notify();
    for (int ch = 0; ch < c; ++ch) {
        m_doneSignals[ch].Wait();
        m_doneSignals[ch].Unlock();
    }
}

void CNoiseSuppressor::StopWorkers() {
    m_quit = true;
    // Counts only threads that started, so this also serves a start that failed halfway. The joins
    // must precede the deletes, as workers use the signals until they exit.
    for (int ch = 0; ch < m_startedWorkers; ++ch) {
        m_workSignals[ch].Notify();
        pthread_join(m_workers[ch], nullptr);
    }
    m_startedWorkers = 0;
    FreeArray(m_workers);
    delete[] m_workSignals;
    delete[] m_doneSignals;
    delete[] m_readySignals;
    m_workSignals = nullptr;
    m_doneSignals = nullptr;
    m_readySignals = nullptr;
}

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs the writes to the history on a thread of its own, one after the
// other in the order posted, so that a history another process holds
// locked keeps only this thread waiting, never the checks that hand their
// verdicts over. Each write does its own work with the history it uses
// (a connection serves one thread at a time, and this is that thread) and
// hands on what it found itself.
class CHistoryWriter {
public:
    using Write = std::function<void()>;

    CHistoryWriter();
    // Runs the writes still queued, then ends the thread.
    ~CHistoryWriter();
    CHistoryWriter(const CHistoryWriter&) = delete;
    CHistoryWriter& operator=(const CHistoryWriter&) = delete;

    void Post(Write write);
    // Returns once every write posted before the call has run.
    void Drain();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Write> m_writes;
    bool m_busy = false; // a write is running
    bool m_stopping = false;
    std::thread m_thread;
};

#pragma once

#include "storage/VerdictHistory.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

// Reads the history on a thread of its own, so that a history another
// process holds locked keeps only this thread waiting, never its caller.
// Reads run one after the other on one connection, opened on the first;
// each hands on what it found itself (the window posts it to its own
// thread).
class CHistoryReader {
public:
    using Read = std::function<void(CVerdictHistory& history)>;

    explicit CHistoryReader(std::filesystem::path file, HistoryLimits limits = {});
    // Lets the read under way finish and drops those not yet begun.
    ~CHistoryReader();
    CHistoryReader(const CHistoryReader&) = delete;
    CHistoryReader& operator=(const CHistoryReader&) = delete;

    void Post(Read read);

private:
    void Run();

    std::filesystem::path m_file;
    HistoryLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Read> m_reads;
    bool m_stopping = false;
    std::thread m_thread;
};

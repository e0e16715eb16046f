#include "storage/HistoryReader.h"

#include <utility>

CHistoryReader::CHistoryReader(std::filesystem::path file, HistoryLimits limits)
    : m_file(std::move(file)), m_limits(limits), m_thread([this] { Run(); }) {}

CHistoryReader::~CHistoryReader() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CHistoryReader::Post(Read read) {
    {
        std::lock_guard lock(m_mutex);
        m_reads.push_back(std::move(read));
    }
    m_wake.notify_one();
}

void CHistoryReader::Run() {
    // Made here and used only here: a connection serves one thread.
    CVerdictHistory history(m_file, m_limits);
    for (;;) {
        Read read;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_reads.empty(); });
            if (m_stopping)
                return;
            read = std::move(m_reads.front());
            m_reads.pop_front();
        }
        read(history);
    }
}

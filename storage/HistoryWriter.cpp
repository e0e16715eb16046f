#include "storage/HistoryWriter.h"

#include <utility>

CHistoryWriter::CHistoryWriter() : m_thread([this] { Run(); }) {}

CHistoryWriter::~CHistoryWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CHistoryWriter::Post(Write write) {
    {
        std::lock_guard lock(m_mutex);
        m_writes.push_back(std::move(write));
    }
    m_wake.notify_one();
}

void CHistoryWriter::Drain() {
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_writes.empty() && !m_busy; });
}

void CHistoryWriter::Run() {
    for (;;) {
        Write write;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            if (m_writes.empty())
                m_drained.notify_all();
            m_wake.wait(lock, [this] { return m_stopping || !m_writes.empty(); });
            if (m_writes.empty())
                return; // stopping, and every write has run
            write = std::move(m_writes.front());
            m_writes.pop_front();
            m_busy = true;
        }
        write();
    }
}

#include "engine/QuorThread.h"

#include "engine/ThreadStack.h"

#include <stdexcept>
#include <system_error>

CQuorThread::~CQuorThread() {
    // The owner stops the work first; joining here only guarantees that no
    // thread outlives the object that runs it.
    if (m_thread.joinable())
        m_thread.join();
}

void CQuorThread::Start(IExecutable& executable) {
    if (m_thread.joinable())
        throw std::logic_error("a worker thread is still held");
    {
        std::lock_guard lock(m_mutex);
        m_finished = false;
    }
    GiveNewThreadsAParseStack();
    try {
        m_thread = std::thread(&CQuorThread::Run, this, &executable);
    } catch (const std::system_error&) {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        throw;
    }
}

void CQuorThread::Run(IExecutable* executable) {
    executable->Execute();
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_finishedChanged.notify_all();
}

bool CQuorThread::WaitFinished(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_finishedChanged.wait_for(lock, timeout, [this] { return m_finished; });
}

void CQuorThread::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

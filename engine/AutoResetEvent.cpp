/*
 * Set calls made before a wait merge into one wake-up, because the event is a single flag that
 * WaitFor clears under the mutex.
 */
#include "engine/AutoResetEvent.h"

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_signalled.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    const bool signalled = m_signalled.wait_for(lock, timeout, [this] { return m_set; });
    m_set = false;
    return signalled;
}

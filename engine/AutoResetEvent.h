#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// An event that releases one wait and then resets itself, as the worker's
// wake-up signal needs.
class AutoResetEvent {
public:
    void Set();
    void Reset();
    // Returns true when the event was signalled before the timeout.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_set = false;
};

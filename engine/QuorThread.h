#pragma once

#include "engine/IExecutable.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A thread that runs one IExecutable. Unlike a raw handle it can be waited
// for with a time limit and joined later, so an owner never destroys state
// under a thread that is still finishing.
class CQuorThread {
public:
    CQuorThread() = default;
    virtual ~CQuorThread();
    CQuorThread(const CQuorThread&) = delete;
    CQuorThread& operator=(const CQuorThread&) = delete;

    // Starts a thread that calls executable.Execute(). Throws std::exception
    // when the thread cannot be created or one is still held.
    void Start(IExecutable& executable);

    // Waits up to timeout for Execute to return; true when it has.
    bool WaitFinished(std::chrono::milliseconds timeout) const;
    // Waits for the held thread to end and releases it.
    void Join();
    bool IsHeld() const { return m_thread.joinable(); }

private:
    void Run(IExecutable* executable);

    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedChanged;
    bool m_finished = true;
};

#pragma once

#include <atomic>
#include <cstdint>

// Told by the worker, on the worker thread, that an entry's check has
// finished and its status and time are stored. The worker holds no registry
// lock during the call and waits for it to return, so an implementation may
// call back into the registry. It must not wait for the thread that
// replaces the observer, or SetObserver would deadlock.
class ILinkObserver {
public:
    // May wait for the notice to be handled, but only while running is
    // true: a worker being stopped must not wait for the thread that stops
    // it.
    virtual void LinkChecked(std::int32_t id, const std::atomic<bool>& running) = 0;

    // Called by Stop, on the thread that stops the worker, right after it
    // cleared running: a LinkChecked waiting now returns.
    virtual void RunningCleared() = 0;

protected:
    ~ILinkObserver() = default;
};

#pragma once

#include <cstdint>

// Told by the worker, on the worker thread, that an entry's check has
// finished and its status and time are stored. The worker holds no registry
// lock during the call and waits for it to return, so an implementation may
// call back into the registry. It must not wait for the thread that
// replaces the observer, or SetObserver would deadlock.
class ILinkObserver {
public:
    virtual void LinkChecked(std::int32_t id) = 0;

protected:
    ~ILinkObserver() = default;
};

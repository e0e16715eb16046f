#pragma once

#include "core/LinkRecord.h"

#include <cstddef>
#include <cstdint>

// Told by the worker what it does, on its own threads. Calls never come two
// at once and the worker holds no registry lock during them, but it does
// wait for each to return: an implementation hands what it is told on
// (copied) and returns, and must not wait for the thread that replaces the
// observer, or SetObserver would deadlock.
class ILinkObserver {
public:
    // An entry's check has finished and its verdict, evidence and time are
    // stored; entry is the record as the registry now holds it.
    virtual void LinkChecked(const LinkRecord& entry) = 0;

    // The download for an entry's check has begun.
    virtual void CheckStarted(std::int32_t /*id*/) {}
    // A round of checks has begun: total entries were due, and at most
    // atOnce of them are checked at the same time.
    virtual void RoundStarted(std::size_t /*total*/, std::size_t /*atOnce*/) {}
    // Nothing is due: the worker sleeps until nextDue (seconds since the
    // epoch), or until something changes; 0 when no entry will be due.
    virtual void Idle(std::int64_t /*nextDue*/) {}
    // The worker has started, or has ended.
    virtual void RunningChanged(bool /*running*/) {}

protected:
    ~ILinkObserver() = default;
};

#pragma once

#include "ILinkObserver.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Carries the worker's "entry checked" notice over to the thread that
// created the hop (the UI thread) and keeps the worker waiting until the
// handler has run there, so the handler sees the entry as the worker left
// it.
//
// The wait also ends when the hop is closed: the owner closes it before it
// goes away, which releases a worker that would otherwise wait for a UI
// thread that is no longer running an event loop for it. A notice that
// arrives while the UI thread is busy (for example in the registry's Stop)
// is handled once the UI thread is back in its event loop; the worker does
// not wait for it then, so Stop returns as soon as the worker has ended.
class CRefreshLinkHop final : public ILinkObserver {
public:
    using Handler = std::function<void(std::int32_t id)>;

    explicit CRefreshLinkHop(Handler handler);
    ~CRefreshLinkHop();
    CRefreshLinkHop(const CRefreshLinkHop&) = delete;
    CRefreshLinkHop& operator=(const CRefreshLinkHop&) = delete;

    // Worker thread: queues the handler on the UI thread and waits until it
    // has run, the hop is closed or the worker is being stopped.
    void LinkChecked(std::int32_t id, const std::atomic<bool>& running) override;
    // UI thread, in Stop: releases a worker waiting in LinkChecked.
    void RunningCleared() override;

    // UI thread: from now on no handler runs, and every waiting or later
    // LinkChecked returns at once.
    void Close();

private:
    void Handle(std::int32_t id, std::uint64_t ticket);

    Handler m_handler;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    std::uint64_t m_posted = 0;  // notices queued so far
    std::uint64_t m_handled = 0; // the last notice whose handler has returned
    // Lives on the UI thread; queued calls target it, and Qt drops those
    // still pending when it is destroyed.
    std::unique_ptr<QObject> m_receiver;
};

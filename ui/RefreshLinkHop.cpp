#include "RefreshLinkHop.h"

#include <QMetaObject>

CRefreshLinkHop::CRefreshLinkHop(Handler handler)
    : m_handler(std::move(handler)), m_receiver(std::make_unique<QObject>()) {}

CRefreshLinkHop::~CRefreshLinkHop() {
    Close();
}

void CRefreshLinkHop::LinkChecked(std::int32_t id, const std::atomic<bool>& running) {
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    const std::uint64_t ticket = ++m_posted;
    // Posted under the lock, so a Close on the UI thread either comes first
    // (and nothing is posted) or finds this notice waiting.
    QMetaObject::invokeMethod(
        m_receiver.get(), [this, id, ticket] { Handle(id, ticket); }, Qt::QueuedConnection);
    // Notices are handled in the order they are queued, so m_handled has
    // reached this one exactly when its handler has returned.
    // A worker being stopped leaves its notice queued: the UI thread is
    // waiting for it in Stop and handles the notice afterwards.
    m_changed.wait(lock, [&] { return m_closed || m_handled >= ticket || !running; });
}

void CRefreshLinkHop::RunningCleared() {
    // Taking the lock orders this after a waiter's last look at running.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

void CRefreshLinkHop::Handle(std::int32_t id, std::uint64_t ticket) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
    }
    // Close runs on this thread too, so it cannot slip in while the
    // handler runs; the handler may call back into the registry freely.
    m_handler(id);
    {
        std::lock_guard lock(m_mutex);
        m_handled = ticket;
    }
    m_changed.notify_all();
}

void CRefreshLinkHop::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

/*
 * Each notice becomes a closure queued to the receiver's thread, where it runs the matching
 * handler. The handlers are set once at construction, so they are tested without a lock; the
 * journal pointer can change and has one.
 */
#include "ui/VerdictCourier.h"

#include <QMetaObject>

CVerdictCourier::CVerdictCourier(Handlers handlers)
    : m_handlers(std::move(handlers)), m_receiver(std::make_unique<QObject>()) {}

void CVerdictCourier::SetJournal(CVerdictJournal* journal) {
    std::lock_guard lock(m_journalLock);
    m_journal = journal;
}

void CVerdictCourier::Post(std::function<void()> call) {
    // Queued explicitly, so a handler never runs inside the notice that caused it, even on the
    // receiver's own thread.
    QMetaObject::invokeMethod(m_receiver.get(), std::move(call), Qt::QueuedConnection);
}

void CVerdictCourier::LinkChecked(const LinkRecord& entry) {
    JournalNote note;
    {
        std::lock_guard lock(m_journalLock);
        if (m_journal)
            note = m_journal->Record(entry);
    }
    // The check is journaled even without a handler; with no journal, the handler gets an empty
    // note.
    if (m_handlers.checked)
        Post([this, entry, note] { m_handlers.checked(entry, note); });
}

void CVerdictCourier::CheckStarted(std::int32_t id) {
    if (m_handlers.started)
        Post([this, id] { m_handlers.started(id); });
}

void CVerdictCourier::RoundStarted(std::size_t total, std::size_t atOnce) {
    if (m_handlers.roundStarted)
        Post([this, total, atOnce] { m_handlers.roundStarted(total, atOnce); });
}

void CVerdictCourier::Idle(std::int64_t nextDue) {
    if (m_handlers.idle)
        Post([this, nextDue] { m_handlers.idle(nextDue); });
}

void CVerdictCourier::RunningChanged(bool running) {
    if (m_handlers.runningChanged)
        Post([this, running] { m_handlers.runningChanged(running); });
}

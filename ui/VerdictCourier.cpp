#include "ui/VerdictCourier.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

CVerdictCourier::CVerdictCourier(Handlers handlers)
    : m_handlers(std::move(handlers)), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without its wake-up the window would never show a verdict.
    if (m_wake < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_notifier = std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read);
    m_sink->courier = this;
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { Deliver(); });
}

CVerdictCourier::~CVerdictCourier() {
    {
        std::lock_guard lock(m_sink->lock);
        m_sink->courier = nullptr;
    }
    m_notifier.reset();
    close(m_wake);
}

void CVerdictCourier::SetJournal(CVerdictJournal* journal) {
    std::lock_guard lock(m_journalLock);
    m_journal = journal;
}

void CVerdictCourier::Post(std::function<void()> call) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_queueLock);
        wasEmpty = m_queue.empty();
        m_queue.push_back(std::move(call));
    }
    // One wake-up for a queue that was empty is enough: the delivery takes
    // everything queued by then. A write can only fail when the counter is
    // full, and then a wake-up is pending anyway.
    if (wasEmpty) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
    }
}

void CVerdictCourier::Deliver() {
    // Read the wake-ups before taking the queue: a notice queued after this
    // read finds the queue empty or still to be taken, never lost.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(m_queueLock);
        due.swap(m_queue);
    }
    const std::weak_ptr<int> alive = m_alive;
    for (const std::function<void()>& call : due) {
        call();
        if (alive.expired())
            return;
    }
}

void CVerdictCourier::LinkChecked(const LinkRecord& entry) {
    // Shown first: the note, posted after the record, always follows it.
    if (m_handlers.checked)
        Post([this, entry] { m_handlers.checked(entry); });
    std::lock_guard lock(m_journalLock);
    if (!m_journal)
        return;
    m_journal->RecordLater(entry, [sink = m_sink, entry](const JournalNote& note) {
        std::lock_guard sinkLock(sink->lock);
        CVerdictCourier* courier = sink->courier;
        if (courier && courier->m_handlers.recorded)
            courier->Post([courier, entry, note] { courier->m_handlers.recorded(entry, note); });
    });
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

#pragma once

#include "core/LinkRecord.h"
#include "engine/ILinkObserver.h"
#include "ui/VerdictJournal.h"

#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Carries the worker's notices over to the thread that created the courier
// (the UI thread), each by value; the worker never waits for that thread,
// nor for the history. A finished check goes to the UI thread at once, to be
// shown, and to the journal, which records it on a thread of its own; what
// the history then says of it (since when its verdict holds, whether the
// link was lost) follows it to the UI thread, so that the UI thread only
// shows it, and a loss is told only once its check is recorded.
//
// The notices wait in a queue of the courier's own, behind a mutex, and the
// worker wakes the UI thread through a file descriptor. So the worker hands
// over nothing but its notices: no Qt object is made on its thread, and the
// hand-over is one the standard library's tools (and ThreadSanitizer) see.
//
// Notices still queued when the courier is destroyed are dropped. The
// registry must no longer call the courier by then (SetObserver(nullptr)).
class CVerdictCourier final : public ILinkObserver {
public:
    // What the UI thread is told; any may be left empty.
    struct Handlers {
        std::function<void(const LinkRecord& entry)> checked;
        // After checked, once the journal has recorded the check.
        std::function<void(const LinkRecord& entry, const JournalNote& note)> recorded{};
        std::function<void(std::int32_t id)> started{};
        std::function<void(std::size_t total, std::size_t atOnce)> roundStarted{};
        std::function<void(std::int64_t nextDue)> idle{};
        std::function<void(bool running)> runningChanged{};
    };

    explicit CVerdictCourier(Handlers handlers);
    CVerdictCourier(const CVerdictCourier&) = delete;
    CVerdictCourier& operator=(const CVerdictCourier&) = delete;
    ~CVerdictCourier();

    // Every finished check from now on is handed to journal (nullptr for
    // none). The checks handed over before are still recorded; a note that
    // comes after the courier is gone is dropped.
    void SetJournal(CVerdictJournal* journal);

    void LinkChecked(const LinkRecord& entry) override;
    void CheckStarted(std::int32_t id) override;
    void RoundStarted(std::size_t total, std::size_t atOnce) override;
    void Idle(std::int64_t nextDue) override;
    void RunningChanged(bool running) override;

private:
    void Post(std::function<void()> call);
    // On the UI thread: runs every notice queued so far, in order.
    void Deliver();

    // What the journal's thread posts its notes through: cleared when the
    // courier goes, under its lock, so no note is posted to a courier gone.
    struct NoteSink {
        std::mutex lock;
        CVerdictCourier* courier = nullptr;
    };

    Handlers m_handlers;
    const std::shared_ptr<NoteSink> m_sink = std::make_shared<NoteSink>();
    std::mutex m_journalLock;
    CVerdictJournal* m_journal = nullptr;

    std::mutex m_queueLock;
    std::vector<std::function<void()>> m_queue;
    // An eventfd: the worker adds to it when the queue stops being empty,
    // and the notifier reads it on the UI thread.
    int m_wake = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Expires with the courier, so a notice whose handler destroys it ends
    // the delivery.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

#pragma once

#include "core/LinkRecord.h"
#include "engine/ILinkObserver.h"
#include "ui/VerdictJournal.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Carries the worker's notices over to the thread that created the courier
// (the UI thread), each by value in one queued call; the worker never waits
// for that thread. A finished check is written to the journal on the
// worker's thread first, so the UI thread only shows it.
//
// Notices still queued when the courier is destroyed are dropped. The
// registry must no longer call the courier by then (SetObserver(nullptr)).
class CVerdictCourier final : public ILinkObserver {
public:
    // What the UI thread is told; any may be left empty.
    struct Handlers {
        std::function<void(const LinkRecord& entry, const JournalNote& note)> checked;
        std::function<void(std::int32_t id)> started{};
        std::function<void(std::size_t total, std::size_t atOnce)> roundStarted{};
        std::function<void(std::int64_t nextDue)> idle{};
        std::function<void(bool running)> runningChanged{};
    };

    explicit CVerdictCourier(Handlers handlers);
    CVerdictCourier(const CVerdictCourier&) = delete;
    CVerdictCourier& operator=(const CVerdictCourier&) = delete;

    // Every finished check from now on is written to journal (nullptr for
    // none). Waits for a write under way.
    void SetJournal(CVerdictJournal* journal);

    void LinkChecked(const LinkRecord& entry) override;
    void CheckStarted(std::int32_t id) override;
    void RoundStarted(std::size_t total, std::size_t atOnce) override;
    void Idle(std::int64_t nextDue) override;
    void RunningChanged(bool running) override;

private:
    void Post(std::function<void()> call);

    Handlers m_handlers;
    std::mutex m_journalLock;
    CVerdictJournal* m_journal = nullptr;
    // Lives on the UI thread; queued calls target it, and Qt drops those
    // still pending when it is destroyed.
    std::unique_ptr<QObject> m_receiver;
};

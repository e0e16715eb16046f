#pragma once

#include "core/LinkRecord.h"
#include "storage/HistoryWriter.h"
#include "storage/VerdictLedger.h"
#include "ui/INotifier.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the history says about a check just recorded.
struct JournalNote {
    // Since when the entry's verdict holds, as far as the history knows.
    std::optional<std::int64_t> since;
    // The page showed the link at the entry's previous recorded check and
    // no longer does.
    bool lost = false;
};

// The window's side of the history of verdicts: every finished check is
// recorded, and when a page that showed the link at its entry's last
// recorded check (in this run of the program or an earlier one) no longer
// does, the user is told once, through the notifier.
//
// A history that cannot be used records nothing and tells nothing; the
// window goes on without a word. The worker's checks are recorded on the
// journal's own thread (RecordLater), so a history another process holds
// locked never holds up a check. Record may run on any thread, one at a
// time and never beside RecordLater's; TellLost and Finished run on the UI
// thread.
class CVerdictJournal {
public:
    using Recorded = std::function<void(const JournalNote& note)>;

    CVerdictJournal(std::filesystem::path historyFile, std::unique_ptr<INotifier> notifier);
    // The checks still waiting to be recorded are recorded together, in one
    // transaction, after the one under way: closing the window waits for
    // the history once, however many there are.
    ~CVerdictJournal();
    CVerdictJournal(const CVerdictJournal&) = delete;
    CVerdictJournal& operator=(const CVerdictJournal&) = delete;

    // A check of entry has just finished: records it.
    JournalNote Record(const LinkRecord& entry);
    // Returns at once; records entry on the journal's thread after every
    // check handed over before it, then calls recorded there with what the
    // history says (a note with nothing in it when the history failed).
    void RecordLater(const LinkRecord& entry, Recorded recorded);
    // Returns once every check handed over so far has been recorded.
    void Drain() { m_writer.Drain(); }
    // Tells the user that entry's page lost the link.
    void TellLost(const LinkRecord& entry);
    // Record, then TellLost when the link was lost. Returns since when the
    // entry's verdict holds, as far as the history knows.
    std::optional<std::int64_t> Finished(const LinkRecord& entry);

private:
    CVerdictLedger m_ledger;
    std::unique_ptr<INotifier> m_notifier;
    // Set as the journal closes: the checks not yet begun join m_leftover.
    std::atomic<bool> m_closing{false};
    std::vector<RecordedCheck> m_leftover; // on the writer's thread until it drained
    CHistoryWriter m_writer;               // last: its thread ends before the rest goes
};

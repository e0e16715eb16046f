#pragma once

#include "core/LinkRecord.h"
#include "storage/VerdictLedger.h"
#include "ui/INotifier.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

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
// window goes on without a word. Record may run on any thread, one at a
// time; TellLost and Finished run on the UI thread.
class CVerdictJournal {
public:
    CVerdictJournal(std::filesystem::path historyFile, std::unique_ptr<INotifier> notifier);

    // A check of entry has just finished: records it.
    JournalNote Record(const LinkRecord& entry);
    // Tells the user that entry's page lost the link.
    void TellLost(const LinkRecord& entry);
    // Record, then TellLost when the link was lost. Returns since when the
    // entry's verdict holds, as far as the history knows.
    std::optional<std::int64_t> Finished(const LinkRecord& entry);

private:
    CVerdictLedger m_ledger;
    std::unique_ptr<INotifier> m_notifier;
};

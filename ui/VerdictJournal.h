#pragma once

#include "INotifier.h"
#include "LinkRecord.h"
#include "VerdictHistory.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

// The window's side of the history of verdicts: every finished check is
// recorded, and when a page that showed the link at its entry's last
// recorded check (in this run of the program or an earlier one) no longer
// does, the user is told once, through the notifier.
//
// A history that cannot be used records nothing and tells nothing; the
// window goes on without a word. Used on the UI thread only.
class CVerdictJournal {
public:
    CVerdictJournal(std::filesystem::path historyFile, std::unique_ptr<INotifier> notifier);

    // A check of entry has just finished. Returns since when the entry's
    // verdict holds, as far as the history knows.
    std::optional<std::int64_t> Finished(const LinkRecord& entry);

private:
    void TellLost(const LinkRecord& entry);

    CVerdictHistory m_history;
    std::unique_ptr<INotifier> m_notifier;
};

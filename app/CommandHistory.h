#pragma once

#include "core/LinkRecord.h"
#include "storage/RecordedCheck.h"
#include "storage/VerdictHistory.h"
#include "storage/VerdictLedger.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A finished check whose verdict differs from the one last recorded for its
// entry, or that is the entry's first, or whose deciding anchor changed
// under the same verdict (IsVerdictChange).
struct VerdictChange {
    std::size_t number = 0; // the entry's position in the list, from 1
    LinkRecord entry;
    std::optional<RecordedCheck> previous; // none: the entry had no history
    // The last recorded verdict that said whether the page links, passing
    // over errors and blocks; none when there was none.
    std::optional<LinkStatus> onLinkBefore;
    // The verdict stayed and its anchor's text, href or rel did not: news,
    // but no loss.
    bool anchorChanged = false;

    // The page showed the link when last it could be judged, and no longer
    // does; an error or a block is no loss.
    bool Lost() const;
};

// What one run of the check command does with the history in the data
// folder: it compares each finished check with its entry's last recorded
// one, and records the run's checks in one transaction at the end.
//
// The history never stops the checks: when it cannot be read or written,
// they go on, and one warning goes to the error stream. Only the changes
// cannot be told without it (see ReadFailed).
class CCommandHistory {
public:
    // With record false nothing is written; with compare false nothing is
    // read; with neither the database is not even opened.
    CCommandHistory(std::ostream& err, bool record, bool compare);
    // The same with the history in file, waiting for another writer as
    // limits say.
    CCommandHistory(std::ostream& err, bool record, bool compare, std::filesystem::path file,
                    HistoryLimits limits);
    CCommandHistory(const CCommandHistory&) = delete;
    CCommandHistory& operator=(const CCommandHistory&) = delete;

    // Gives each entry, as its status, the verdict on its link the history
    // last recorded, so that a check that would lose the link looks twice.
    void Prime(std::vector<LinkRecord>& entries);

    // One finished check of the entry at position number.
    void Add(std::size_t number, const LinkRecord& entry);
    // Records the checks added so far. Call once, after the last Add.
    void Finish();

    // The checks added so far whose verdict changed, in the order added.
    const std::vector<VerdictChange>& Changes() const { return m_changes; }
    bool AnyLost() const;
    // True, after saying so on err, when the history could not be read:
    // then Changes() is no answer.
    bool ReadFailed(std::ostream& err) const;

private:
    // The history could not be read: it is not asked again in this run.
    void NoteReadFailure(const std::string& reason);
    void NoteFailure(const std::string& reason);
    // What the run tells the user about the history (HistoryProblem).
    std::string Problem() const;

    std::ostream& m_err;
    bool m_record;
    bool m_compare;
    std::unique_ptr<CVerdictLedger> m_ledger;
    std::vector<RecordedCheck> m_pending;
    std::vector<VerdictChange> m_changes;
    bool m_unreachable = false; // the history failed once: it is not asked again
    bool m_readFailed = false;  // and it is there, so the changes cannot be told
    std::string m_firstFailure; // why the history failed first in this run
};

// What a command tells the user about its history: that a damaged one was
// moved aside, which outweighs any failure, or else why it first failed
// (firstFailure); empty when neither happened.
std::string HistoryProblem(const CVerdictHistory& history, const std::string& firstFailure);

// Prints a warning on err when the history had a problem (HistoryProblem).
void WarnAboutHistory(std::ostream& err, const CVerdictHistory& history,
                      const std::string& firstFailure = {});

// The history of the user's data folder.
std::unique_ptr<CVerdictHistory> OpenUserHistory();

#pragma once

#include "core/LinkStatus.h"
#include "core/Result.h"
#include "storage/RecordedCheck.h"
#include "storage/VerdictHistory.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the history held for an entry just before one of its checks.
struct VerdictComparison {
    // The entry's last recorded check; none for its first.
    std::optional<RecordedCheck> previous;
    // The last recorded verdict that said whether the page links, passing
    // over errors and blocks; looked up only when the verdict changed.
    std::optional<LinkStatus> onLinkBefore;
};

// The check is news beside the one last recorded for its entry: its verdict
// differs, or it is the entry's first, or it is the same OK or No Follow
// given by an anchor whose text, href or rel differ (IsAnchorChange). Only
// a verdict can lose the link (IsLostLink).
bool IsVerdictChange(const std::optional<RecordedCheck>& previous, const RecordedCheck& now);
// The same OK or No Follow as the check before, from a deciding anchor whose
// text, href or rel differ. A check recorded without its anchor (by an older
// version) tells nothing about it.
bool IsAnchorChange(const RecordedCheck& previous, const RecordedCheck& now);
// The page showed the link when last it could be judged and no longer does:
// a link gone after an outage is lost, an error or a block is no loss.
bool IsLostLink(const std::optional<LinkStatus>& onLinkBefore, LinkStatus now);

// Where an entry stands after its checks so far, read as the ledger reads
// each one when it is entered; errors and blocks are passed over.
struct LinkStanding {
    // The latest verdict that said whether the page links.
    std::optional<LinkStatus> onLink;
    // A check since the page last showed the link (OK) lost it (IsLostLink):
    // the link stays lost until the page shows it again.
    bool lost = false;
    // Some check found the link, followed or not.
    bool found = false;
};

// The standing after one more check.
LinkStanding StandingAfter(LinkStanding standing, LinkStatus now);
// The page has said Not Found whenever it could be judged: it never showed
// the link, so there was nothing to lose.
bool IsNeverFound(const LinkStanding& standing);

// The links a history holds as lost now, by site and link address: the
// time of the check that lost each, for those no later check showed again.
// The checks may come in any order; they are read oldest first.
using HistoryLosses = std::map<std::pair<std::string, std::string>, std::int64_t>;
HistoryLosses LossesIn(std::vector<RecordedCheck> checks);

// A check just recorded, and what the history says about it.
struct LedgerNote {
    VerdictComparison before;
    // Since when the entry's verdict holds, as far as the history knows.
    std::optional<std::int64_t> since;
    bool lost = false;
};

// The one reading of the history that the window and the command share:
// which finished check is a change, which one lost the link, and the order
// in which a check is compared, recorded and dated. When the history fails
// (see CVerdictHistory), the ledger fails with its reason.
class CVerdictLedger {
public:
    explicit CVerdictLedger(std::filesystem::path file, HistoryLimits limits = {});

    // What the history held for the check's entry.
    Result<VerdictComparison> Compare(const RecordedCheck& check);

    // Compares the check, records it alone and dates its verdict. Fails
    // when it could not be recorded: a loss is told only once its check is
    // recorded; otherwise the next check would find the same OK before it
    // and tell the user again. A comparison or date the history could not
    // read is left out.
    Result<LedgerNote> Enter(const RecordedCheck& check);

    // Records checks compared earlier, in one transaction.
    Result<> Record(const std::vector<RecordedCheck>& checks) { return m_history.Record(checks); }

    CVerdictHistory& History() { return m_history; }

private:
    CVerdictHistory m_history;
};

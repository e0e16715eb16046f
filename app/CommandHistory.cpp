#include "CommandHistory.h"

#include "CommandMessage.h"
#include "DataFolder.h"
#include "TextConversion.h"
#include "Verdict.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

bool VerdictChange::Lost() const {
    return onLinkBefore && IsLinkLoss(*onLinkBefore, entry.status);
}

CCommandHistory::CCommandHistory(std::ostream& err, bool record, bool compare)
    : m_err(err), m_record(record), m_compare(compare) {
    if (record || compare)
        m_history = OpenUserHistory();
}

void CCommandHistory::Prime(std::vector<LinkRecord>& entries) {
    if (!m_history)
        return;
    for (LinkRecord& entry : entries) {
        const auto last = m_history->LastOnLink(ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl));
        // Each read of a history that cannot be read could wait out the
        // busy timeout; Add finds out and says so.
        if (m_history->LastFailed())
            return;
        if (last)
            entry.status = last->status;
    }
}

void CCommandHistory::Add(std::size_t number, const LinkRecord& entry) {
    RecordedCheck check = RecordOf(entry);
    // A history that cannot be read is not asked again for every entry:
    // each time could wait out the busy timeout.
    // One that is not there (a read-only data folder where it was never
    // made) has nothing to tell: every check is a first one.
    std::optional<RecordedCheck> previous;
    std::optional<LinkStatus> onLinkBefore;
    if (m_compare && !m_unreachable) {
        previous = m_history->Last(check.site, check.link);
        m_unreachable = m_history->LastFailed();
        std::error_code error;
        m_readFailed = m_unreachable && fs::exists(m_history->File(), error);
        if (!m_unreachable && (!previous || previous->status != entry.status))
            if (const auto onLink = m_history->LastOnLink(check.site, check.link))
                onLinkBefore = onLink->status;
    }
    if (m_compare && !m_readFailed && (!previous || previous->status != entry.status))
        m_changes.push_back({number, entry, std::move(previous), onLinkBefore});
    if (m_record)
        m_pending.push_back(std::move(check));
}

void CCommandHistory::Finish() {
    if (!m_history)
        return;
    const bool recorded = !m_record || m_readFailed || m_history->Record(m_pending);
    m_pending.clear();
    if (m_history->Problem().empty())
        return;
    CommandWarning(m_err) << m_history->Problem();
    if (!recorded || m_readFailed)
        m_err << "; the checks of this run were not recorded";
    m_err << '\n';
}

bool CCommandHistory::ReadFailed(std::ostream& err) const {
    if (m_readFailed)
        CommandMessage(err) << "cannot read the history, so no change can be told: "
                            << m_history->Problem() << '\n';
    return m_readFailed;
}

bool CCommandHistory::AnyLost() const {
    return std::ranges::any_of(m_changes, &VerdictChange::Lost);
}

void WarnAboutHistory(std::ostream& err, const CVerdictHistory& history) {
    if (!history.Problem().empty())
        CommandWarning(err) << history.Problem() << '\n';
}

std::unique_ptr<CVerdictHistory> OpenUserHistory() {
    return std::make_unique<CVerdictHistory>(GetDataFolder() / kHistoryFileName);
}

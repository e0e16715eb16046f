#include "CommandHistory.h"

#include "DataFolder.h"
#include "TextConversion.h"
#include "Verdict.h"

#include <algorithm>
#include <ostream>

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
    for (LinkRecord& entry : entries)
        if (const auto last = m_history->LastOnLink(ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl)))
            entry.status = last->status;
}

void CCommandHistory::Add(std::size_t number, const LinkRecord& entry) {
    RecordedCheck check = RecordOf(entry);
    if (m_compare) {
        std::optional<RecordedCheck> previous = m_history->Last(check.site, check.link);
        if (!previous || previous->status != entry.status) {
            const std::optional<RecordedCheck> onLink =
                m_history->LastOnLink(check.site, check.link);
            m_changes.push_back({number, entry, std::move(previous),
                                 onLink ? std::optional(onLink->status) : std::nullopt});
        }
    }
    if (m_record)
        m_pending.push_back(std::move(check));
}

void CCommandHistory::Finish() {
    if (!m_history)
        return;
    if (m_record)
        m_history->Record(m_pending);
    m_pending.clear();
    WarnAboutHistory(m_err, *m_history);
}

bool CCommandHistory::AnyLost() const {
    return std::ranges::any_of(m_changes, &VerdictChange::Lost);
}

void WarnAboutHistory(std::ostream& err, const CVerdictHistory& history) {
    if (!history.Problem().empty())
        err << "veltrane-check: warning: " << history.Problem() << '\n';
}

std::unique_ptr<CVerdictHistory> OpenUserHistory() {
    return std::make_unique<CVerdictHistory>(GetDataFolder() / kHistoryFileName);
}

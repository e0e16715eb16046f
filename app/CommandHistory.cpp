#include "CommandHistory.h"

#include "DataFolder.h"

#include <algorithm>
#include <ostream>

bool VerdictChange::Lost() const {
    return previous && previous->status == LinkStatus::Ok && entry.status != LinkStatus::Ok;
}

CCommandHistory::CCommandHistory(std::ostream& err, bool record, bool compare)
    : m_err(err), m_record(record), m_compare(compare) {
    if (record || compare)
        m_history = OpenUserHistory();
}

void CCommandHistory::Add(std::size_t number, const LinkRecord& entry) {
    RecordedCheck check = RecordOf(entry);
    if (m_compare) {
        std::optional<RecordedCheck> previous = m_history->Last(check.site, check.link);
        if (!previous || previous->status != entry.status)
            m_changes.push_back({number, entry, std::move(previous)});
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

#include "app/CommandHistory.h"

#include "app/CommandMessage.h"
#include "core/TextConversion.h"
#include "storage/DataFolder.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

bool VerdictChange::Lost() const {
    return IsLostLink(onLinkBefore, entry.status);
}

CCommandHistory::CCommandHistory(std::ostream& err, bool record, bool compare)
    : CCommandHistory(err, record, compare, GetDataFolder() / kHistoryFileName, {}) {}

CCommandHistory::CCommandHistory(std::ostream& err, bool record, bool compare, fs::path file,
                                 HistoryLimits limits)
    : m_err(err), m_record(record), m_compare(compare) {
    if (record || compare)
        m_ledger = std::make_unique<CVerdictLedger>(std::move(file), limits);
}

void CCommandHistory::Prime(std::vector<LinkRecord>& entries) {
    if (!m_ledger || m_unreachable)
        return;
    CVerdictHistory& history = m_ledger->History();
    for (LinkRecord& entry : entries) {
        const auto last = history.LastOnLink(ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl));
        if (history.LastFailed()) {
            NoteReadFailure();
            return;
        }
        if (last)
            entry.status = last->status;
    }
}

void CCommandHistory::Add(std::size_t number, const LinkRecord& entry) {
    RecordedCheck check = RecordOf(entry);
    std::optional<VerdictComparison> before;
    if (m_compare && !m_unreachable) {
        before = m_ledger->Compare(check);
        if (!before)
            NoteReadFailure();
    }
    // A history that is not there has nothing to tell: every check is a
    // first one.
    if (m_compare && !m_readFailed) {
        VerdictComparison known = before.value_or(VerdictComparison{});
        if (IsVerdictChange(known.previous, entry.status))
            m_changes.push_back({number, entry, std::move(known.previous), known.onLinkBefore});
    }
    if (m_record)
        m_pending.push_back(std::move(check));
}

// Each read of a history that cannot be read may wait out the busy timeout,
// so it is read at most once a run. One that is not there (a read-only data
// folder where it was never made) is no failure to read.
void CCommandHistory::NoteReadFailure() {
    m_unreachable = true;
    std::error_code error;
    m_readFailed = m_compare && fs::exists(m_ledger->History().File(), error);
}

void CCommandHistory::Finish() {
    if (!m_ledger)
        return;
    const bool recorded = !m_record || m_readFailed || m_ledger->Record(m_pending);
    m_pending.clear();
    const std::string& problem = m_ledger->History().Problem();
    if (problem.empty())
        return;
    CommandWarning(m_err) << m_ledger->History().Problem();
    if (!recorded || m_readFailed)
        m_err << "; the checks of this run were not recorded";
    m_err << '\n';
}

bool CCommandHistory::ReadFailed(std::ostream& err) const {
    if (m_readFailed)
        CommandMessage(err) << "cannot read the history, so no change can be told: "
                            << m_ledger->History().Problem() << '\n';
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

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
        const Result<std::optional<RecordedCheck>> last =
            history.LastOnLink(ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl));
        if (!last) {
            NoteReadFailure(last.Reason());
            return;
        }
        if (*last)
            entry.status = (*last)->status;
    }
}

void CCommandHistory::Add(std::size_t number, const LinkRecord& entry) {
    RecordedCheck check = RecordOf(entry);
    VerdictComparison known;
    if (m_compare && !m_unreachable) {
        Result<VerdictComparison> before = m_ledger->Compare(check);
        if (before)
            known = *std::move(before);
        else
            NoteReadFailure(before.Reason());
    }
    // A history that is not there has nothing to tell: every check is a
    // first one.
    if (m_compare && !m_readFailed && IsVerdictChange(known.previous, check)) {
        const bool anchorChanged = known.previous && IsAnchorChange(*known.previous, check);
        m_changes.push_back(
            {number, entry, std::move(known.previous), known.onLinkBefore, anchorChanged});
    }
    if (m_record)
        m_pending.push_back(std::move(check));
}

// Each read of a history that cannot be read may wait out the busy timeout,
// so it is read at most once a run. One that is not there (a read-only data
// folder where it was never made) is no failure to read.
void CCommandHistory::NoteReadFailure(const std::string& reason) {
    NoteFailure(reason);
    m_unreachable = true;
    std::error_code error;
    m_readFailed = m_compare && fs::exists(m_ledger->History().File(), error);
}

void CCommandHistory::NoteFailure(const std::string& reason) {
    if (m_firstFailure.empty())
        m_firstFailure = reason;
}

std::string CCommandHistory::Problem() const {
    return HistoryProblem(m_ledger->History(), m_firstFailure);
}

void CCommandHistory::Finish() {
    if (!m_ledger)
        return;
    bool recorded = true;
    if (m_record && !m_readFailed) {
        const Result<> record = m_ledger->Record(m_pending);
        recorded = record.Ok();
        if (!recorded)
            NoteFailure(record.Reason());
    }
    m_pending.clear();
    const std::string problem = Problem();
    if (problem.empty())
        return;
    CommandWarning(m_err) << problem;
    if (!recorded || m_readFailed)
        m_err << "; the checks of this run were not recorded";
    m_err << '\n';
}

bool CCommandHistory::ReadFailed(std::ostream& err) const {
    if (m_readFailed)
        CommandMessage(err) << "cannot read the history, so no change can be told: " << Problem()
                            << '\n';
    return m_readFailed;
}

bool CCommandHistory::AnyLost() const {
    return std::ranges::any_of(m_changes, &VerdictChange::Lost);
}

std::string HistoryProblem(const CVerdictHistory& history, const std::string& firstFailure) {
    return history.MovedAside().empty() ? firstFailure : history.MovedAside();
}

void WarnAboutHistory(std::ostream& err, const CVerdictHistory& history,
                      const std::string& firstFailure) {
    const std::string problem = HistoryProblem(history, firstFailure);
    if (!problem.empty())
        CommandWarning(err) << problem << '\n';
}

std::unique_ptr<CVerdictHistory> OpenUserHistory() {
    return std::make_unique<CVerdictHistory>(GetDataFolder() / kHistoryFileName);
}

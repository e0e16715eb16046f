#include "storage/VerdictLedger.h"

#include "core/Verdict.h"

#include <utility>

bool IsVerdictChange(const std::optional<RecordedCheck>& previous, LinkStatus now) {
    return !previous || previous->status != now;
}

bool IsLostLink(const std::optional<LinkStatus>& onLinkBefore, LinkStatus now) {
    return onLinkBefore && IsLinkLoss(*onLinkBefore, now);
}

CVerdictLedger::CVerdictLedger(std::filesystem::path file, HistoryLimits limits)
    : m_history(std::move(file), limits) {}

std::optional<VerdictComparison> CVerdictLedger::Compare(const RecordedCheck& check) {
    VerdictComparison comparison;
    comparison.previous = m_history.Last(check.site, check.link);
    if (m_history.LastFailed())
        return std::nullopt;
    // An unchanged verdict is no loss, whatever came before it.
    if (!IsVerdictChange(comparison.previous, check.status))
        return comparison;
    if (const auto onLink = m_history.LastOnLink(check.site, check.link))
        comparison.onLinkBefore = onLink->status;
    if (m_history.LastFailed())
        return std::nullopt;
    return comparison;
}

std::optional<LedgerNote> CVerdictLedger::Enter(const RecordedCheck& check) {
    LedgerNote note;
    if (auto before = Compare(check))
        note.before = std::move(*before);
    if (!m_history.Record({check}))
        return std::nullopt;
    note.since = m_history.Since(check.site, check.link);
    note.lost = IsLostLink(note.before.onLinkBefore, check.status);
    return note;
}

#include "storage/VerdictLedger.h"

#include "core/Verdict.h"

#include <algorithm>
#include <utility>

bool IsVerdictChange(const std::optional<RecordedCheck>& previous, const RecordedCheck& now) {
    return !previous || previous->status != now.status || IsAnchorChange(*previous, now);
}

bool IsAnchorChange(const RecordedCheck& previous, const RecordedCheck& now) {
    if (previous.status != now.status ||
        (now.status != LinkStatus::Ok && now.status != LinkStatus::NoFollow))
        return false;
    if (!previous.anchor || !now.anchor)
        return false;
    // Its place among the page's anchors moves with any anchor added above it.
    const DecidingAnchor& before = *previous.anchor;
    const DecidingAnchor& after = *now.anchor;
    return before.text != after.text || before.href != after.href || before.rel != after.rel;
}

bool IsLostLink(const std::optional<LinkStatus>& onLinkBefore, LinkStatus now) {
    return onLinkBefore && IsLinkLoss(*onLinkBefore, now);
}

LinkStanding StandingAfter(LinkStanding standing, LinkStatus now) {
    // What Compare finds before this check: onLink is the last verdict
    // that said whether the page links.
    if (!SaysWhetherItLinks(now) || standing.onLink == now)
        return standing;
    standing.lost = now != LinkStatus::Ok && (standing.lost || IsLostLink(standing.onLink, now));
    standing.found = standing.found || now != LinkStatus::NotFound;
    standing.onLink = now;
    return standing;
}

bool IsNeverFound(const LinkStanding& standing) {
    return standing.onLink == LinkStatus::NotFound && !standing.found;
}

HistoryLosses LossesIn(std::vector<RecordedCheck> checks) {
    std::ranges::stable_sort(checks, {}, &RecordedCheck::time);
    std::map<std::pair<std::string, std::string>, std::pair<LinkStanding, std::int64_t>> entries;
    for (RecordedCheck& check : checks) {
        auto& [standing, lostAt] = entries[{std::move(check.site), std::move(check.link)}];
        const bool wasLost = standing.lost;
        standing = StandingAfter(standing, check.status);
        if (standing.lost && !wasLost)
            lostAt = check.time;
    }
    HistoryLosses losses;
    for (auto& [key, entry] : entries)
        if (entry.first.lost)
            losses.emplace(key, entry.second);
    return losses;
}

CVerdictLedger::CVerdictLedger(std::filesystem::path file, HistoryLimits limits)
    : m_history(std::move(file), limits) {}

Result<VerdictComparison> CVerdictLedger::Compare(const RecordedCheck& check) {
    VerdictComparison comparison;
    Result<std::optional<RecordedCheck>> previous = m_history.Last(check.site, check.link);
    if (!previous)
        return Failure{previous.Reason()};
    comparison.previous = *std::move(previous);
    // An unchanged verdict is no loss, whatever came before it, and whatever
    // its anchor.
    if (comparison.previous && comparison.previous->status == check.status)
        return comparison;
    Result<std::optional<RecordedCheck>> onLink = m_history.LastOnLink(check.site, check.link);
    if (!onLink)
        return Failure{onLink.Reason()};
    if (*onLink)
        comparison.onLinkBefore = (*onLink)->status;
    return comparison;
}

Result<LedgerNote> CVerdictLedger::Enter(const RecordedCheck& check) {
    LedgerNote note;
    if (Result<VerdictComparison> before = Compare(check))
        note.before = *std::move(before);
    if (Result<> recorded = m_history.Record({check}); !recorded)
        return Failure{recorded.Reason()};
    if (const Result<std::optional<std::int64_t>> since = m_history.Since(check.site, check.link))
        note.since = *since;
    note.lost = IsLostLink(note.before.onLinkBefore, check.status);
    return note;
}

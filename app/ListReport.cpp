#include "app/ListReport.h"

#include "app/CommandHistory.h"
#include "app/CommandMessage.h"
#include "app/EntryOutput.h"
#include "app/ListPrinter.h"
#include "core/Clock.h"
#include "core/EntryText.h"
#include "core/EvidenceText.h"
#include "core/ReportPage.h"
#include "core/TextConversion.h"
#include "storage/ReplaceFile.h"
#include "storage/VerdictLedger.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <ostream>
#include <utility>

namespace {

constexpr std::int64_t kDaySeconds = std::int64_t{24} * 60 * 60;

using EntryKey = std::pair<std::string, std::string>; // site and link, UTF-8

// How the report counts a verdict, given where the entry stands after it.
ReportGroup GroupOf(LinkStatus status, const LinkStanding& standing) {
    switch (status) {
    case LinkStatus::Ok:
        return ReportGroup::Ok;
    case LinkStatus::NoFollow:
        return standing.lost ? ReportGroup::Lost : ReportGroup::NoFollow;
    case LinkStatus::NotFound:
        return standing.lost            ? ReportGroup::Lost
               : IsNeverFound(standing) ? ReportGroup::NeverFound
                                        : ReportGroup::NotFound;
    case LinkStatus::HttpError:
    case LinkStatus::ServerError:
        return ReportGroup::Unreachable;
    case LinkStatus::Unchecked:
        break;
    }
    return ReportGroup::None;
}

// One entry's checks, oldest first, read as the ledger reads them.
struct Timeline {
    std::vector<RecordedCheck> checks;
    std::vector<ReportGroup> groups; // the entry's after each check
    std::vector<bool> lost;          // whether each check lost the link
    LinkStanding standing;           // after the last check
};

std::map<EntryKey, Timeline> TimelinesOf(const std::vector<RecordedCheck>& recorded) {
    std::map<EntryKey, Timeline> timelines;
    for (const RecordedCheck& check : recorded)
        timelines[{check.site, check.link}].checks.push_back(check);
    for (auto& [key, timeline] : timelines) {
        std::ranges::stable_sort(timeline.checks, {}, &RecordedCheck::time);
        std::optional<RecordedCheck> previous;
        for (const RecordedCheck& check : timeline.checks) {
            // What the ledger told when it entered the check.
            timeline.lost.push_back(IsVerdictChange(previous, check) &&
                                    IsLostLink(timeline.standing.onLink, check.status));
            timeline.standing = StandingAfter(timeline.standing, check.status);
            timeline.groups.push_back(GroupOf(check.status, timeline.standing));
            previous = check;
        }
    }
    return timelines;
}

// Local midnight at the start of the day of time.
std::int64_t DayStart(std::int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The local midnight after the one at dayStart; days are not all 24 hours long.
std::int64_t NextDay(std::int64_t dayStart) {
    return DayStart(dayStart + kDaySeconds + kDaySeconds / 2);
}

void Count(ReportDay& day, ReportGroup group) {
    switch (group) {
    case ReportGroup::Ok:
        ++day.ok;
        break;
    case ReportGroup::NoFollow:
        ++day.noFollow;
        break;
    case ReportGroup::Lost:
        ++day.lost;
        break;
    case ReportGroup::NeverFound:
        ++day.neverFound;
        break;
    case ReportGroup::NotFound:
        ++day.notFound;
        break;
    case ReportGroup::Unreachable:
        ++day.unreachable;
        break;
    case ReportGroup::None:
        break;
    }
}

std::vector<ReportDay> DaysOf(const std::vector<const Timeline*>& timelines, std::int64_t from,
                              std::int64_t now) {
    std::vector<ReportDay> days;
    for (std::int64_t start = DayStart(from); start <= now; start = NextDay(start)) {
        const std::int64_t end = NextDay(start);
        ReportDay day;
        day.date = CheckTimeText(start).substr(0, 10);
        for (const Timeline* timeline : timelines) {
            const auto after =
                std::ranges::lower_bound(timeline->checks, end, {}, &RecordedCheck::time);
            if (after != timeline->checks.begin())
                Count(day, timeline->groups[static_cast<std::size_t>(std::prev(after) -
                                                                     timeline->checks.begin())]);
        }
        days.push_back(std::move(day));
    }
    return days;
}

std::vector<ReportChange> ChangesOf(const std::vector<const Timeline*>& timelines,
                                    std::int64_t from) {
    std::vector<ReportChange> changes;
    for (const Timeline* timeline : timelines)
        for (std::size_t i = 1; i < timeline->checks.size(); ++i) {
            const RecordedCheck& before = timeline->checks[i - 1];
            const RecordedCheck& after = timeline->checks[i];
            if (after.time < from || !IsVerdictChange(before, after))
                continue;
            ReportChange& change = changes.emplace_back();
            change.time = after.time;
            change.site = after.site;
            change.link = after.link;
            change.before = before.status;
            change.after = after.status;
            change.lost = timeline->lost[i];
            if (IsAnchorChange(before, after)) {
                change.anchorBefore = AnchorWords(*before.anchor);
                change.anchorAfter = AnchorWords(*after.anchor);
            }
        }
    std::ranges::stable_sort(changes, std::ranges::greater{}, &ReportChange::time);
    return changes;
}

} // namespace

ReportContent ReportOf(const std::vector<LinkRecord>& entries,
                       const std::vector<RecordedCheck>& recorded, const SinceLookup& since,
                       std::int64_t now, int days) {
    const std::map<EntryKey, Timeline> timelines = TimelinesOf(recorded);
    ReportContent content;
    content.made = now;
    content.periodDays = days;
    content.periodStart = now - days * kDaySeconds;
    std::vector<const Timeline*> listed;
    for (const LinkRecord& entry : entries) {
        ReportEntry row;
        row.site = ToUtf8(entry.siteUrl);
        row.link = ToUtf8(entry.linkUrl);
        row.status = entry.status;
        row.checked = entry.lastCheck;
        const auto found = timelines.find({row.site, row.link});
        const Timeline* timeline = found == timelines.end() ? nullptr : &found->second;
        if (timeline)
            listed.push_back(timeline);
        // Without this run in the history, what it knows may be of another
        // verdict: the entry's own verdict is read after the recorded ones,
        // as the ledger would read it were it entered now.
        if (timeline && timeline->checks.back().status == entry.status)
            row.since = since(row.site, row.link);
        row.group =
            GroupOf(entry.status,
                    StandingAfter(timeline ? timeline->standing : LinkStanding{}, entry.status));
        row.evidence = EvidenceCell(entry);
        content.entries.push_back(std::move(row));
    }
    content.days = DaysOf(listed, content.periodStart, now);
    content.changes = ChangesOf(listed, content.periodStart);
    return content;
}

CListReport::CListReport(IListCheckObserver& next, std::vector<LinkRecord> entries, int days,
                         std::string title)
    : m_next(next), m_entries(std::move(entries)), m_days(days), m_title(std::move(title)) {}

void CListReport::EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) {
    m_next.EntryFinished(index, entry, finished);
}

void CListReport::EntryReady(std::size_t index, const LinkRecord& entry) {
    m_entries[index] = entry;
    m_next.EntryReady(index, entry);
}

bool CListReport::Write(const std::filesystem::path& file, std::ostream& err) const {
    // A history that cannot be read makes a report without it, and a
    // warning with the first reason.
    const std::unique_ptr<CVerdictHistory> history = OpenUserHistory();
    std::string firstFailure;
    const auto keep = [&]<typename T>(Result<T> answer) {
        if (answer)
            return *std::move(answer);
        if (firstFailure.empty())
            firstFailure = answer.Reason();
        return T{};
    };
    const SinceLookup since = [&](const std::string& site, const std::string& link) {
        return keep(history->Since(site, link));
    };
    const std::vector<RecordedCheck> recorded = keep(history->Checks());
    ReportContent content = ReportOf(m_entries, recorded, since, NowSeconds(), m_days);
    content.title = m_title;
    const std::string page = ReportPage(content);
    WarnAboutHistory(err, *history, firstFailure);
    if (const Result<> written = ReplaceOutputFile(file, page); !written) {
        CommandMessage(err) << "cannot write the report " << file.string() << ": "
                            << written.Reason() << '\n';
        return false;
    }
    return true;
}

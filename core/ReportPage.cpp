#include "core/ReportPage.h"

#include "core/EntryText.h"
#include "core/SafeText.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

// The chart's drawing area, in SVG user units; the picture scales with the page.
constexpr int kChartWidth = 760;
constexpr int kChartHeight = 260;
constexpr int kPlotLeft = 44;
constexpr int kPlotTop = 12;
constexpr int kPlotRight = 748;
constexpr int kPlotBottom = 220;

// The default title of the page and of its heading.
constexpr char kDefaultTitle[] = "Backlink report";

struct GroupLook {
    ReportGroup group;
    const char* name;
    const char* colour;
    bool shownWhenNone; // in the legend on a chart that has none of it
};
// The chart's groups, bottom to top.
constexpr std::array<GroupLook, 6> kGroups = {{
    {ReportGroup::Ok, "OK", "#2e7d32", true},
    {ReportGroup::NoFollow, "No Follow", "#f9a825", true},
    {ReportGroup::Lost, "Lost links", "#c62828", true},
    {ReportGroup::NeverFound, "Never found", "#5c6bc0", true},
    {ReportGroup::NotFound, "Not Found", "#ef9a9a", false},
    {ReportGroup::Unreachable, "Unreachable (HTTP Error, Server Error)", "#9e9e9e", true},
}};

// The totals: one for each verdict, but Not Found and No Follow told apart
// by what the history makes of them, and the two errors each on its own.
struct TotalLook {
    ReportGroup group;
    LinkStatus status; // which one, for the unreachable
    const char* name;
    bool shownWhenNone;
};
constexpr std::array<TotalLook, 8> kTotals = {{
    {ReportGroup::Ok, LinkStatus::Ok, "OK", true},
    {ReportGroup::NoFollow, LinkStatus::NoFollow, "No Follow", true},
    {ReportGroup::Lost, LinkStatus::NotFound, "Lost links", true},
    {ReportGroup::NeverFound, LinkStatus::NotFound, "Never found", true},
    {ReportGroup::NotFound, LinkStatus::NotFound, "Not Found", false},
    {ReportGroup::Unreachable, LinkStatus::HttpError, "HTTP Error", true},
    {ReportGroup::Unreachable, LinkStatus::ServerError, "Server Error", true},
    {ReportGroup::None, LinkStatus::Unchecked, "Unchecked", false},
}};

bool Counts(const TotalLook& look, const ReportEntry& entry) {
    return entry.group == look.group &&
           (look.group != ReportGroup::Unreachable || entry.status == look.status);
}

constexpr char kStyle[] = R"(
body { font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; color: #212121;
       margin: 2em auto; max-width: 1100px; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #e0e0e0; }
.made { color: #616161; margin-top: 0; }
.totals { display: flex; flex-wrap: wrap; gap: 0.8em; }
.total { border: 1px solid #e0e0e0; border-radius: 6px; padding: 0.5em 1em; min-width: 7em; }
.total b { display: block; font-size: 1.6em; }
table { border-collapse: collapse; width: 100%; font-size: 0.9em; }
th, td { text-align: left; padding: 0.35em 0.6em; border-bottom: 1px solid #eeeeee;
         vertical-align: top; }
th { background: #fafafa; }
td.address { overflow-wrap: anywhere; min-width: 8em; }
td.time { white-space: nowrap; }
td.evidence { color: #616161; }
.verdict { font-weight: bold; white-space: nowrap; }
.group-Ok { color: #2e7d32; } .group-NoFollow { color: #9a6700; }
.group-Lost { color: #c62828; } .group-NeverFound { color: #3949ab; }
.group-NotFound { color: #c62828; }
.group-Unreachable { color: #757575; } .group-None { color: #9e9e9e; }
.standing { font-weight: normal; font-size: 0.85em; }
svg text { font-size: 11px; fill: #616161; }
.none { color: #757575; }
)";

const char* GroupClass(ReportGroup group) {
    switch (group) {
    case ReportGroup::Ok:
        return "group-Ok";
    case ReportGroup::NoFollow:
        return "group-NoFollow";
    case ReportGroup::Lost:
        return "group-Lost";
    case ReportGroup::NeverFound:
        return "group-NeverFound";
    case ReportGroup::NotFound:
        return "group-NotFound";
    case ReportGroup::Unreachable:
        return "group-Unreachable";
    case ReportGroup::None:
        break;
    }
    return "group-None";
}

// The group a verdict has by itself, before its history is read.
ReportGroup PlainGroup(LinkStatus status) {
    switch (status) {
    case LinkStatus::Ok:
        return ReportGroup::Ok;
    case LinkStatus::NoFollow:
        return ReportGroup::NoFollow;
    case LinkStatus::NotFound:
        return ReportGroup::NotFound;
    case LinkStatus::HttpError:
    case LinkStatus::ServerError:
        return ReportGroup::Unreachable;
    case LinkStatus::Unchecked:
        break;
    }
    return ReportGroup::None;
}

// What the history made of a verdict, said beside it; empty when nothing.
const char* StandingText(ReportGroup group) {
    return group == ReportGroup::Lost         ? "lost"
           : group == ReportGroup::NeverFound ? "never found"
                                              : "";
}

std::string VerdictCell(LinkStatus status, ReportGroup group) {
    const std::string text = status == LinkStatus::Unchecked ? "Unchecked" : StatusText(status);
    const std::string standing = StandingText(group);
    return std::string("<td class=\"verdict ") + GroupClass(group) + "\">" + HtmlEscaped(text) +
           (standing.empty() ? "" : " <span class=\"standing\">(" + standing + ")</span>") +
           "</td>";
}

// A cell of text from the list, a page or the history: the page is UTF-8,
// and a control character shows as its escape, as on the terminal.
std::string Cell(const std::string& text, const char* cssClass = nullptr) {
    return std::string("<td") + (cssClass ? std::string(" class=\"") + cssClass + "\"" : "") + ">" +
           HtmlEscaped(EscapedControls(text)) + "</td>";
}

std::string Totals(const std::vector<ReportEntry>& entries) {
    std::string html = "<div class=\"totals\">";
    for (const TotalLook& look : kTotals) {
        const auto count = std::ranges::count_if(
            entries, [&](const ReportEntry& entry) { return Counts(look, entry); });
        if (count == 0 && !look.shownWhenNone)
            continue;
        html += std::string("<div class=\"total ") + GroupClass(look.group) + "\"><b>" +
                std::to_string(count) + "</b>" + HtmlEscaped(look.name) + "</div>";
    }
    return html + "</div>\n";
}

int CountOf(const ReportDay& day, ReportGroup group) {
    switch (group) {
    case ReportGroup::Ok:
        return day.ok;
    case ReportGroup::NoFollow:
        return day.noFollow;
    case ReportGroup::Lost:
        return day.lost;
    case ReportGroup::NeverFound:
        return day.neverFound;
    case ReportGroup::NotFound:
        return day.notFound;
    case ReportGroup::Unreachable:
        return day.unreachable;
    case ReportGroup::None:
        break;
    }
    return 0;
}

int TotalOf(const ReportDay& day) {
    int total = 0;
    for (const GroupLook& look : kGroups)
        total += CountOf(day, look.group);
    return total;
}

std::string Rect(double x, double y, double width, double height, const char* colour,
                 const std::string& title) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\">", x, y,
                  width, height, colour);
    return text + ("<title>" + HtmlEscaped(title) + "</title></rect>");
}

std::string Label(int x, int y, const std::string& text, const char* anchor = "start") {
    return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" text-anchor=\"" +
           anchor + "\">" + HtmlEscaped(text) + "</text>";
}

std::string Axes(int most) {
    std::string svg;
    for (const int value : {0, (most + 1) / 2, most}) {
        const int y = kPlotBottom - (kPlotBottom - kPlotTop) * value / std::max(most, 1);
        svg += "<line x1=\"" + std::to_string(kPlotLeft) + "\" x2=\"" + std::to_string(kPlotRight) +
               "\" y1=\"" + std::to_string(y) + "\" y2=\"" + std::to_string(y) +
               "\" stroke=\"#e0e0e0\"/>";
        svg += Label(kPlotLeft - 6, y + 4, std::to_string(value), "end");
    }
    return svg;
}

// One stacked bar per day, its groups in the order of kGroups from the bottom.
std::string Bars(const std::vector<ReportDay>& days, int most) {
    const double slot =
        static_cast<double>(kPlotRight - kPlotLeft) / static_cast<double>(days.size());
    const double scale = static_cast<double>(kPlotBottom - kPlotTop) / std::max(most, 1);
    std::string svg;
    for (std::size_t i = 0; i < days.size(); ++i) {
        double top = kPlotBottom;
        for (const GroupLook& look : kGroups) {
            const int count = CountOf(days[i], look.group);
            if (count == 0)
                continue;
            top -= count * scale;
            svg += Rect(kPlotLeft + static_cast<double>(i) * slot + slot * 0.15, top, slot * 0.7,
                        count * scale, look.colour,
                        days[i].date + ": " + std::to_string(count) + " " + look.name);
        }
    }
    const std::size_t last = days.size() - 1;
    svg += Label(kPlotLeft, kPlotBottom + 16, days.front().date);
    if (last > 1)
        svg += Label((kPlotLeft + kPlotRight) / 2, kPlotBottom + 16, days[last / 2].date, "middle");
    if (last > 0)
        svg += Label(kPlotRight, kPlotBottom + 16, days[last].date, "end");
    return svg;
}

std::string Legend(const std::vector<ReportDay>& days) {
    std::string svg;
    int x = kPlotLeft;
    for (const GroupLook& look : kGroups) {
        if (!look.shownWhenNone && std::ranges::none_of(days, [&](const ReportDay& day) {
                return CountOf(day, look.group) > 0;
            }))
            continue;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(kChartHeight - 14) +
               "\" width=\"10\" height=\"10\" fill=\"" + look.colour + "\"/>";
        svg += Label(x + 14, kChartHeight - 5, look.name);
        // About the width of the name in the chart's 11px type, and a gap.
        x += 14 + static_cast<int>(std::char_traits<char>::length(look.name)) * 13 / 2 + 22;
    }
    return svg;
}

std::string Chart(const std::vector<ReportDay>& days) {
    if (days.empty())
        return "<p class=\"none\">No checks were recorded in this period.</p>\n";
    int most = 0;
    for (const ReportDay& day : days)
        most = std::max(most, TotalOf(day));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           std::to_string(kChartWidth) + " " + std::to_string(kChartHeight) +
           "\" width=\"100%\" role=\"img\" aria-label=\"Links per day\">" + Axes(most) +
           Bars(days, most) + Legend(days) + "</svg>\n";
}

// Under a change of the anchor alone, the anchor before and after.
std::string AnchorChangeRow(const ReportChange& change) {
    if (change.anchorBefore.empty() && change.anchorAfter.empty())
        return {};
    return "<tr><td></td><td class=\"evidence\" colspan=\"4\">" +
           HtmlEscaped(EscapedControls("anchor before: " + change.anchorBefore +
                                       "; now: " + change.anchorAfter)) +
           "</td></tr>\n";
}

std::string Changes(const std::vector<ReportChange>& changes) {
    if (changes.empty())
        return "<p class=\"none\">No verdict changed in this period.</p>\n";
    std::string html = "<table><tr><th>When</th><th>Site</th><th>Link</th><th>Before</th>"
                       "<th>After</th></tr>\n";
    for (const ReportChange& change : changes)
        html +=
            "<tr>" + Cell(CheckTimeText(change.time), "time") + Cell(change.site, "address") +
            Cell(change.link, "address") + VerdictCell(change.before, PlainGroup(change.before)) +
            VerdictCell(change.after, change.lost ? ReportGroup::Lost : PlainGroup(change.after)) +
            "</tr>\n" + AnchorChangeRow(change);
    return html + "</table>\n";
}

std::string Entries(const std::vector<ReportEntry>& entries) {
    std::string html = "<table><tr><th>#</th><th>Site</th><th>Link</th><th>Verdict</th>"
                       "<th>Since</th><th>Evidence</th></tr>\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ReportEntry& entry = entries[i];
        html += "<tr>" + Cell(std::to_string(i + 1)) + Cell(entry.site, "address") +
                Cell(entry.link, "address") + VerdictCell(entry.status, entry.group) +
                Cell(entry.since ? CheckTimeText(*entry.since) : "", "time") +
                Cell(entry.evidence, "evidence") + "</tr>\n";
    }
    return html + "</table>\n";
}

} // namespace

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string ReportPage(const ReportContent& content) {
    const std::string period = "the last " + std::to_string(content.periodDays) + " days (since " +
                               CheckTimeText(content.periodStart).substr(0, 10) + ")";
    // The title is the user's text: UTF-8, controls shown as escapes.
    const std::string title =
        HtmlEscaped(content.title.empty() ? kDefaultTitle : EscapedControls(content.title));
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           title + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>" +
           title + "</h1>\n" + "<p class=\"made\">" + std::to_string(content.entries.size()) +
           " pages, made " + HtmlEscaped(CheckTimeText(content.made)) + "; history of " +
           HtmlEscaped(period) + "</p>\n<h2>Verdicts now</h2>\n" + Totals(content.entries) +
           "<h2>Links per day</h2>\n" + Chart(content.days) + "<h2>Changes in the period</h2>\n" +
           Changes(content.changes) + "<h2>Every page</h2>\n" + Entries(content.entries) +
           "</body>\n</html>\n";
}

#include "app/ListReport.h"
#include "tests/support/TestChecks.h"
#include "tests/support/TestRecords.h"

#include "core/ReportPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>

namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;
// 2024-05-01 00:00 UTC; the tests read days in UTC.
constexpr std::int64_t kMay1 = 1714521600;

RecordedCheck Check(const std::string& site, std::int64_t time, LinkStatus status) {
    return TestCheck({.site = site, .time = time, .status = status});
}

LinkRecord Entry(const std::wstring& site, LinkStatus status, std::int64_t checked) {
    return TestEntry({.site = site, .status = status, .lastCheck = checked});
}

// Days begin at local midnight; these tests hold the zone at UTC.
class ListReport : public testing::Test {
protected:
    ListReport() {
        if (const char* zone = std::getenv("TZ"))
            m_zone = zone;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~ListReport() override {
        if (m_zone)
            ::setenv("TZ", m_zone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    static std::optional<std::int64_t> NoSince(const std::string&, const std::string&) {
        return std::nullopt;
    }

private:
    std::optional<std::string> m_zone;
};

TEST_F(ListReport, EachDayCountsTheEntriesByTheirLatestCheckUntilThen) {
    const std::int64_t noon = kMay1 + kDay / 2;
    const std::vector<RecordedCheck> recorded = {
        Check("http://a/", noon, LinkStatus::Ok),
        Check("http://a/", noon + 2 * kDay, LinkStatus::NotFound),
        Check("http://b/", noon + kDay, LinkStatus::HttpError),
        Check("http://b/", noon + kDay + 60, LinkStatus::ServerError),
        Check("http://gone-from-the-list/", noon, LinkStatus::Ok),
    };
    const std::vector<LinkRecord> entries = {
        Entry(L"http://a/", LinkStatus::NotFound, noon + 2 * kDay),
        Entry(L"http://b/", LinkStatus::ServerError, noon + kDay + 60),
        Entry(L"http://never-checked/", LinkStatus::Unchecked, 0)};
    const ReportContent content = ReportOf(entries, recorded, NoSince, noon + 3 * kDay, 3);

    struct Expected {
        const char* date;
        int ok, lost, unreachable;
    };
    const std::vector<Expected> expected = {{"2024-05-01", 1, 0, 0},
                                            {"2024-05-02", 1, 0, 1},
                                            {"2024-05-03", 0, 1, 1},
                                            {"2024-05-04", 0, 1, 1}};
    ASSERT_EQ(content.days.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(content.days[i].date, expected[i].date) << i;
        EXPECT_EQ(content.days[i].ok, expected[i].ok) << i;
        EXPECT_EQ(content.days[i].lost, expected[i].lost) << i;
        EXPECT_EQ(content.days[i].unreachable, expected[i].unreachable) << i;
    }
}

// One entry's recorded checks, a day apart, and its verdict in this run.
struct GroupCase {
    const char* name;
    std::vector<LinkStatus> recorded;
    LinkStatus now;
    ReportGroup group;
};

class ReportGroups : public ListReport, public testing::WithParamInterface<GroupCase> {};

// An entry counts as the ledger reads its history: a link the page showed
// and no longer shows is lost, also through an outage; a page that never
// showed it was never found; an error is neither.
TEST_P(ReportGroups, EntryCountsAsTheLedgerReadsItsHistory) {
    std::vector<RecordedCheck> recorded;
    std::int64_t time = kMay1;
    for (const LinkStatus status : GetParam().recorded)
        recorded.push_back(Check("http://a/", time += kDay, status));
    const ReportContent content =
        ReportOf({Entry(L"http://a/", GetParam().now, time)}, recorded, NoSince, time + kDay, 30);
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0].group, GetParam().group);
}

constexpr LinkStatus kOk = LinkStatus::Ok;
constexpr LinkStatus kNoFollow = LinkStatus::NoFollow;
constexpr LinkStatus kNotFound = LinkStatus::NotFound;
constexpr LinkStatus kHttpError = LinkStatus::HttpError;
constexpr LinkStatus kServerError = LinkStatus::ServerError;

INSTANTIATE_TEST_SUITE_P(
    Histories, ReportGroups,
    testing::Values(
        GroupCase{"linked", {kOk}, kOk, ReportGroup::Ok},
        GroupCase{"lost", {kOk, kNotFound}, kNotFound, ReportGroup::Lost},
        GroupCase{"never_found", {kNotFound, kNotFound}, kNotFound, ReportGroup::NeverFound},
        GroupCase{
            "lost_through_an_outage", {kOk, kServerError, kNotFound}, kNotFound, ReportGroup::Lost},
        GroupCase{"still_lost_after_an_outage",
                  {kOk, kNotFound, kHttpError, kNotFound},
                  kNotFound,
                  ReportGroup::Lost},
        GroupCase{"never_found_between_outages",
                  {kHttpError, kNotFound, kServerError, kNotFound},
                  kNotFound,
                  ReportGroup::NeverFound},
        GroupCase{"http_error", {kHttpError}, kHttpError, ReportGroup::Unreachable},
        GroupCase{"lost_then_unreachable",
                  {kOk, kNotFound, kHttpError},
                  kHttpError,
                  ReportGroup::Unreachable},
        GroupCase{"found_again", {kOk, kNotFound, kOk}, kOk, ReportGroup::Ok},
        GroupCase{"made_nofollow", {kOk, kNoFollow}, kNoFollow, ReportGroup::Lost},
        GroupCase{"always_nofollow", {kNoFollow}, kNoFollow, ReportGroup::NoFollow},
        GroupCase{"nofollow_then_gone", {kNoFollow, kNotFound}, kNotFound, ReportGroup::NotFound},
        // A run told --no-history: its verdict is read after the recorded ones.
        GroupCase{"lost_in_a_run_not_recorded", {kOk}, kNotFound, ReportGroup::Lost},
        GroupCase{"not_found_without_history", {}, kNotFound, ReportGroup::NeverFound},
        GroupCase{"unchecked", {}, LinkStatus::Unchecked, ReportGroup::None}),
    [](const testing::TestParamInfo<GroupCase>& row) { return std::string(row.param.name); });

// A list of four: a link lost, a page that never linked, a link lost
// through an outage and a page that answers with an error.
class ReportOfLosses : public ListReport {
protected:
    static constexpr std::int64_t kNoon = kMay1 + kDay / 2;

    ReportContent Content() const {
        const std::vector<RecordedCheck> recorded = {
            Check("http://lost/", kNoon, kOk),
            Check("http://lost/", kNoon + kDay, kNotFound),
            Check("http://never/", kNoon, kNotFound),
            Check("http://never/", kNoon + kDay, kNotFound),
            Check("http://outage/", kNoon, kOk),
            Check("http://outage/", kNoon + kDay, kServerError),
            Check("http://outage/", kNoon + 2 * kDay, kNotFound),
            Check("http://error/", kNoon, kHttpError),
        };
        const std::vector<LinkRecord> entries = {
            Entry(L"http://lost/", kNotFound, kNoon + kDay),
            Entry(L"http://never/", kNotFound, kNoon + kDay),
            Entry(L"http://outage/", kNotFound, kNoon + 2 * kDay),
            Entry(L"http://error/", kHttpError, kNoon)};
        return ReportOf(entries, recorded, NoSince, kNoon + 2 * kDay + 60, 2);
    }
};

TEST_F(ReportOfLosses, EachDayCountsLostAndNeverFoundApart) {
    struct Expected {
        const char* date;
        int ok, lost, neverFound, unreachable;
    };
    const std::vector<Expected> expected = {
        {"2024-05-01", 2, 0, 1, 1}, {"2024-05-02", 0, 1, 1, 2}, {"2024-05-03", 0, 2, 1, 1}};
    const ReportContent content = Content();
    ASSERT_EQ(content.days.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(content.days[i].date, expected[i].date) << i;
        EXPECT_EQ(content.days[i].ok, expected[i].ok) << i;
        EXPECT_EQ(content.days[i].lost, expected[i].lost) << i;
        EXPECT_EQ(content.days[i].neverFound, expected[i].neverFound) << i;
        EXPECT_EQ(content.days[i].notFound, 0) << i;
        EXPECT_EQ(content.days[i].unreachable, expected[i].unreachable) << i;
    }
}

TEST_F(ReportOfLosses, ChangesSayWhichCheckLostTheLink) {
    const ReportContent content = Content();
    ASSERT_EQ(content.changes.size(), 3u);
    EXPECT_EQ(content.changes[0].site, "http://outage/");
    EXPECT_EQ(content.changes[0].before, kServerError);
    EXPECT_TRUE(content.changes[0].lost) << "lost through the outage";
    for (const ReportChange& change : content.changes)
        EXPECT_EQ(change.lost, change.after == kNotFound) << change.site;
}

// What a reader sees: the totals by name, the chart's legend, and a mark
// beside each verdict that the history makes a loss or a page never found.
TEST_F(ReportOfLosses, PageSpeaksOfLostLinksAndPagesNeverFound) {
    const std::string page = ReportPage(Content());
    for (const char* total : {R"(<div class="total group-Ok"><b>0</b>OK</div>)",
                              R"(<div class="total group-NoFollow"><b>0</b>No Follow</div>)",
                              R"(<div class="total group-Lost"><b>2</b>Lost links</div>)",
                              R"(<div class="total group-NeverFound"><b>1</b>Never found</div>)",
                              R"(<div class="total group-Unreachable"><b>1</b>HTTP Error</div>)",
                              R"(<div class="total group-Unreachable"><b>0</b>Server Error</div>)"})
        EXPECT_NE(page.find(total), std::string::npos) << total;
    // No other Not Found, and all were checked: neither total is shown.
    EXPECT_EQ(page.find("</b>Not Found</div>"), std::string::npos);
    EXPECT_EQ(page.find("</b>Unchecked</div>"), std::string::npos);

    for (const char* legend : {">OK</text>", ">Lost links</text>", ">Never found</text>",
                               ">Unreachable (HTTP Error, Server Error)</text>"})
        EXPECT_NE(page.find(legend), std::string::npos) << legend;
    EXPECT_EQ(page.find(">Not Found</text>"), std::string::npos) << "none in the chart";
    EXPECT_NE(page.find("<title>2024-05-03: 2 Lost links</title>"), std::string::npos);
    EXPECT_NE(page.find("<title>2024-05-03: 1 Never found</title>"), std::string::npos);

    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = page.find(text); at != std::string::npos;
             at = page.find(text, at + 1))
            ++found;
        return found;
    };
    const std::string lost =
        R"(<td class="verdict group-Lost">Not Found <span class="standing">(lost)</span></td>)";
    // Two entries, and the two changes that lost their links.
    EXPECT_EQ(count(lost), 4u);
    EXPECT_EQ(count(R"(<td class="verdict group-NeverFound">Not Found )"
                    R"(<span class="standing">(never found)</span></td>)"),
              1u);
    EXPECT_EQ(count(R"(<td class="verdict group-Unreachable">HTTP Error</td>)"), 1u);
}

TEST_F(ListReport, ChangesOfThePeriodComeNewestFirst) {
    const std::vector<RecordedCheck> recorded = {
        Check("http://a/", kMay1, LinkStatus::Ok),
        Check("http://a/", kMay1 + 19 * kDay, LinkStatus::NotFound), // before the period
        Check("http://a/", kMay1 + 40 * kDay, LinkStatus::Ok),
        Check("http://a/", kMay1 + 41 * kDay, LinkStatus::Ok),
        Check("http://b/", kMay1 + 45 * kDay, LinkStatus::NoFollow), // a first check
        Check("http://b/", kMay1 + 42 * kDay, LinkStatus::Ok),
    };
    const std::vector<LinkRecord> entries = {Entry(L"http://a/", LinkStatus::Ok, 0),
                                             Entry(L"http://b/", LinkStatus::NoFollow, 0)};
    const ReportContent content = ReportOf(entries, recorded, NoSince, kMay1 + 50 * kDay, 30);
    ASSERT_EQ(content.changes.size(), 2u);
    EXPECT_EQ(content.changes[0].site, "http://b/");
    EXPECT_EQ(content.changes[0].before, LinkStatus::Ok);
    EXPECT_EQ(content.changes[0].after, LinkStatus::NoFollow);
    EXPECT_EQ(content.changes[1].site, "http://a/");
    EXPECT_EQ(content.changes[1].time, kMay1 + 40 * kDay);
    EXPECT_EQ(content.changes[1].before, LinkStatus::NotFound);
}

// A new anchor under the same verdict is one of the changes, with the
// anchor before and after under it; an unchanged one is not.
TEST_F(ListReport, AnAnchorChangeIsListedWithTheAnchorBeforeAndAfter) {
    const DecidingAnchor home{"https://mysite.example/", "", 0, "My site"};
    DecidingAnchor renamed = home;
    renamed.text = "<b>Cheap</b> pills";
    const auto check = [](std::int64_t time, const DecidingAnchor& anchor) {
        RecordedCheck ok = Check("http://a/", time, LinkStatus::Ok);
        ok.anchor = anchor;
        return ok;
    };
    const std::vector<RecordedCheck> recorded = {check(kMay1 + 40 * kDay, home),
                                                 check(kMay1 + 41 * kDay, home),
                                                 check(kMay1 + 42 * kDay, renamed)};
    const ReportContent content = ReportOf({Entry(L"http://a/", LinkStatus::Ok, 0)}, recorded,
                                           NoSince, kMay1 + 50 * kDay, 30);
    ASSERT_EQ(content.changes.size(), 1u);
    const ReportChange& change = content.changes[0];
    EXPECT_EQ(change.time, kMay1 + 42 * kDay);
    EXPECT_EQ(change.before, LinkStatus::Ok);
    EXPECT_EQ(change.after, LinkStatus::Ok);
    EXPECT_EQ(change.anchorBefore, R"(https://mysite.example/ "My site")");
    EXPECT_EQ(change.anchorAfter, R"(https://mysite.example/ "<b>Cheap</b> pills")");
    const std::string page = ReportPage(content);
    EXPECT_NE(page.find("anchor before: https://mysite.example/ &quot;My site&quot;; now: "
                        "https://mysite.example/ &quot;&lt;b&gt;Cheap&lt;/b&gt; pills&quot;"),
              std::string::npos);
}

// "Since" is the history's, but only while the history's latest verdict is
// the one the report shows (a run told --no-history is not in it).
TEST_F(ListReport, SinceIsTheHistorysWhenItKnowsTheVerdictShown) {
    const std::vector<RecordedCheck> recorded = {Check("http://a/", kMay1, LinkStatus::Ok),
                                                 Check("http://b/", kMay1, LinkStatus::Ok)};
    const std::vector<LinkRecord> entries = {Entry(L"http://a/", LinkStatus::Ok, kMay1),
                                             Entry(L"http://b/", LinkStatus::NotFound, kMay1)};
    const ReportContent content = ReportOf(
        entries, recorded,
        [](const std::string&, const std::string&) {
            return std::optional<std::int64_t>(kMay1 - 7);
        },
        kMay1 + kDay, 30);
    EXPECT_EQ(content.entries[0].since, kMay1 - 7);
    EXPECT_EQ(content.entries[1].since, std::nullopt);
}

// Text from lists and pages, written to break out of where it stands.
const char* const kHostile[] = {
    R"(http://x/"><script>alert(1)</script>)",
    R"(<img src=x onerror=alert(1)>)",
    R"(' onmouseover='alert(1))",
    R"(</td></tr></table><iframe src="http://evil.example/">)",
    R"(<style>@import url(http://evil.example/a.css)</style>)",
};

TEST_F(ListReport, UntrustedTextIsEscapedEverywhereAndNothingIsLoaded) {
    ReportContent content;
    content.made = kMay1;
    content.periodStart = kMay1 - 30 * kDay;
    content.periodDays = 30;
    for (const char* text : kHostile) {
        content.entries.push_back({text, text, LinkStatus::NotFound, kMay1, kMay1, text});
        content.changes.push_back(
            {kMay1, text, text, LinkStatus::Ok, LinkStatus::NotFound, {}, {}});
    }
    content.days.push_back({"2024-05-01", 1, 2, 0});
    const std::string page = ReportPage(content);
    // Every element is one the page makes itself: none came with the text.
    const std::set<std::string> own = {
        "!DOCTYPE", "html", "head", "meta", "title", "style", "body", "h1", "h2", "p",   "div",
        "b",        "svg",  "line", "text", "rect",  "table", "tr",   "th", "td", "span"};
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const std::size_t name = page[at + 1] == '/' ? at + 2 : at + 1;
        const std::size_t end = page.find_first_of(" >", name);
        EXPECT_TRUE(own.contains(page.substr(name, end - name))) << page.substr(at, 60);
    }
    for (const char* text : kHostile) {
        EXPECT_EQ(page.find(text), std::string::npos) << text;
        // In both tables: the site, the link, and the evidence once.
        std::size_t count = 0;
        for (std::size_t at = page.find(HtmlEscaped(text)); at != std::string::npos;
             at = page.find(HtmlEscaped(text), at + 1))
            ++count;
        EXPECT_EQ(count, 5u) << text;
    }
    // Nothing is fetched from anywhere: no address in an attribute or style.
    for (const char* load : {"src=\"", "href=\"", "url(\"", "@import \""})
        EXPECT_EQ(page.find(load), std::string::npos) << load;
    EXPECT_NE(page.find("<svg"), std::string::npos);
}

// The title is the user's text: it heads the page as typed, never as markup.
struct TitleCase {
    const char* name;
    std::string title;
    const char* shown;
};

class ReportTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ReportTitle, NamesThePageAndHeadsIt) {
    ReportContent content;
    content.title = GetParam().title;
    const std::string page = ReportPage(content);
    EXPECT_NE(page.find("<title>" + std::string(GetParam().shown) + "</title>"), std::string::npos)
        << page.substr(0, 300);
    EXPECT_NE(page.find("<h1>" + std::string(GetParam().shown) + "</h1>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(std::ranges::count(page, '<'), std::ranges::count(ReportPage({}), '<'))
        << "the title adds no element";
}

INSTANTIATE_TEST_SUITE_P(
    Titles, ReportTitle,
    testing::Values(TitleCase{"default", "", "Backlink report"},
                    TitleCase{"plain", "Example Ltd", "Example Ltd"},
                    TitleCase{"script", "<script>alert(1)</script>",
                              "&lt;script&gt;alert(1)&lt;/script&gt;"},
                    TitleCase{"markup_characters", R"(Smith & "Sons" 'Ltd')",
                              "Smith &amp; &quot;Sons&quot; &#39;Ltd&#39;"},
                    TitleCase{"closes_the_title", "</title><h1>x", "&lt;/title&gt;&lt;h1&gt;x"},
                    TitleCase{"unicode", "Café Ünïcode", "Café Ünïcode"},
                    TitleCase{"control_characters", "a\x1b[31mb\nc", "a\\x1b[31mb\\x0ac"}),
    [](const testing::TestParamInfo<TitleCase>& row) { return std::string(row.param.name); });

TEST(HtmlEscaped, WritesEveryMarkupCharacterAsAReference) {
    EXPECT_EQ(HtmlEscaped(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    EXPECT_EQ(HtmlEscaped("plain ünïcode"), "plain ünïcode");
}

} // namespace

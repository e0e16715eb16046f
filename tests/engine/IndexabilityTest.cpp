#include "core/Clock.h"
#include "engine/LinkManager.h"
#include "engine/ListChecker.h"
#include "engine/RobotsTxtCache.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/StallingPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kLink = R"(<a href="http://example.org/">us</a>)";

// What a check of url through the registry's single-entry path gives.
CheckEvidence CheckedEvidence(CLinkManager& manager, const std::wstring& url) {
    LinkRecord entry;
    entry.siteUrl = url;
    entry.linkUrl = L"example.org";
    EXPECT_TRUE(manager.CheckLink(entry));
    return entry.evidence.value_or(CheckEvidence{});
}

// A page served at /NAME, and what its evidence must say about indexing.
// PAGE in canonical stands for the page's own address.
struct PageCase {
    const char* name;
    std::string head;
    std::string robotsHeader; // X-Robots-Tag, none when empty
    bool noindex;
    std::optional<std::string> canonical;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Expand(std::string text, const std::string& page) {
    if (const std::size_t at = text.find("PAGE"); at != std::string::npos)
        text.replace(at, 4, page);
    return text;
}

class PageIndexing : public testing::TestWithParam<PageCase> {};

TEST_P(PageIndexing, EvidenceSaysWhatThePageTellsSearchEngines) {
    const PageCase& c = GetParam();
    LoopbackServer server;
    server.server().Get(
        "/" + std::string(c.name), [&c](const httplib::Request&, httplib::Response& res) {
            if (!c.robotsHeader.empty())
                res.set_header("X-Robots-Tag", c.robotsHeader);
            res.set_content("<html><head>" + c.head + "</head><body>" + kLink, "text/html");
        });
    server.Start();
    const std::string page = server.Url("/" + std::string(c.name));
    CLinkManager manager;
    const CheckEvidence evidence =
        CheckedEvidence(manager, server.WideUrl("/" + std::string(c.name)));
    EXPECT_EQ(evidence.noindex, c.noindex);
    const std::optional<std::string> canonical =
        c.canonical ? std::optional(Expand(*c.canonical, server.Url(""))) : std::nullopt;
    EXPECT_EQ(evidence.canonical, canonical) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageIndexing,
    testing::Values(
        PageCase{"indexable", R"(<title>t</title>)", "", false, std::nullopt},
        PageCase{"meta_robots_noindex", R"(<meta name="robots" content="noindex">)", "", true,
                 std::nullopt},
        PageCase{"meta_robots_none", R"(<meta name="ROBOTS" content="none">)", "", true,
                 std::nullopt},
        PageCase{"meta_googlebot_noindex", R"(<meta name="googlebot" content="noindex">)", "", true,
                 std::nullopt},
        PageCase{"meta_for_another_robot", R"(<meta name="bingbot" content="noindex">)", "", false,
                 std::nullopt},
        PageCase{"header_noindex", "", "noindex, nofollow", true, std::nullopt},
        PageCase{"header_for_googlebot", "", "googlebot: noindex", true, std::nullopt},
        PageCase{"header_for_another_robot", "", "otherbot: noindex", false, std::nullopt},
        PageCase{"canonical_elsewhere", R"(<link rel="canonical" href="/original">)", "", false,
                 "PAGE/original"},
        PageCase{"canonical_to_itself", R"(<link rel="canonical" href="/canonical_to_itself">)", "",
                 false, std::nullopt},
        PageCase{"canonical_to_itself_with_fragment",
                 R"(<link rel="Canonical" href="/canonical_to_itself_with_fragment#top">)", "",
                 false, std::nullopt},
        PageCase{"canonical_with_query",
                 R"(<link rel="canonical" href="/canonical_with_query?page=1">)", "", false,
                 "PAGE/canonical_with_query?page=1"},
        PageCase{"canonical_on_another_host",
                 R"(<link rel="canonical" href="https://mirror.example/a">)", "", false,
                 "https://mirror.example/a"},
        PageCase{"first_canonical_counts",
                 R"(<link rel="canonical" href="/first_canonical_counts">)"
                 R"(<link rel="canonical" href="/elsewhere">)",
                 "", false, std::nullopt},
        PageCase{"stylesheet_link_is_not_canonical", R"(<link rel="stylesheet" href="/style.css">)",
                 "", false, std::nullopt}),
    [](const testing::TestParamInfo<PageCase>& row) { return std::string(row.param.name); });

// A server whose robots.txt answers as told and counts how often it is asked.
class RobotsSite {
public:
    RobotsSite(int status, std::string robots, std::string address = "127.0.0.1")
        : m_server(std::move(address)) {
        m_server.server().Get(
            "/robots.txt", [this, status, robots](const httplib::Request&, httplib::Response& res) {
                ++m_robotsRequests;
                res.status = status;
                res.set_content(robots, "text/plain");
            });
        m_server.server().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kLink, "text/html");
        });
        m_server.Start();
    }

    std::wstring Page(const std::string& path) const { return m_server.WideUrl(path); }
    int RobotsRequests() const { return m_robotsRequests; }

private:
    std::atomic<int> m_robotsRequests{0};
    LoopbackServer m_server;
};

struct RobotsCase {
    const char* name;
    int status;
    std::string robots;
    const char* path;
    RobotsTxtAnswer answer;
};

void PrintTo(const RobotsCase& c, std::ostream* os) {
    *os << c.name;
}

class RobotsTxtAnswers : public testing::TestWithParam<RobotsCase> {};

TEST_P(RobotsTxtAnswers, ForThePageJudged) {
    const RobotsCase& c = GetParam();
    RobotsSite site(c.status, c.robots);
    CLinkManager manager;
    EXPECT_EQ(CheckedEvidence(manager, site.Page(c.path)).robotsTxt, c.answer);
    EXPECT_EQ(site.RobotsRequests(), 1);
}

const std::string kPrivate = "User-agent: *\nDisallow: /private/\n";

INSTANTIATE_TEST_SUITE_P(
    Sites, RobotsTxtAnswers,
    testing::Values(
        RobotsCase{"disallowed_page", 200, kPrivate, "/private/page", RobotsTxtAnswer::Disallowed},
        RobotsCase{"allowed_page", 200, kPrivate, "/public/page", RobotsTxtAnswer::Allowed},
        RobotsCase{"googlebot_group_decides", 200,
                   "User-agent: *\nDisallow: /\n\nUser-agent: Googlebot\nAllow: /", "/page",
                   RobotsTxtAnswer::Allowed},
        RobotsCase{"query_of_the_page_counts", 200, "User-agent: *\nDisallow: /*?print=",
                   "/page?print=1", RobotsTxtAnswer::Disallowed},
        RobotsCase{"no_robots_txt", 404, "", "/page", RobotsTxtAnswer::Allowed},
        RobotsCase{"robots_txt_forbidden", 403, "User-agent: *\nDisallow: /", "/page",
                   RobotsTxtAnswer::Allowed},
        RobotsCase{"server_error", 500, "User-agent: *\nDisallow: /", "/page",
                   RobotsTxtAnswer::Unknown},
        RobotsCase{"rate_limited", 429, "", "/page", RobotsTxtAnswer::Unknown}),
    [](const testing::TestParamInfo<RobotsCase>& row) { return std::string(row.param.name); });

TEST(RobotsTxtLookup, NoAnswerFromRobotsTxtIsUnknown) {
    LoopbackServer server;
    server.Page("/page", kLink);
    StallingPage stalling(server, "/robots.txt", {"User-agent: *\nDisallow: /\n", 0ms, 5s});
    server.Start();
    FetchLimits limits;
    limits.stallTime = 200ms;
    CLinkManager manager(limits);
    EXPECT_EQ(CheckedEvidence(manager, server.WideUrl("/page")).robotsTxt,
              RobotsTxtAnswer::Unknown);
}

TEST(RobotsTxtLookup, PageWithoutAnAnswerAsksNothingMore) {
    CLinkManager manager;
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
    EXPECT_EQ(CheckedEvidence(manager, std::wstring(url.begin(), url.end())).robotsTxt,
              RobotsTxtAnswer::Unknown);
}

// Only the start of a robots.txt is read: a rule far down a file larger
// than that is not seen, and the download stops there.
TEST(RobotsTxtLookup, ReadsOnlyTheStartOfAHugeFile) {
    RobotsSite site(200, "User-agent: *\nDisallow: /early\n" + std::string(600 * 1024, '#') +
                             "\nDisallow: /\n");
    CLinkManager manager;
    EXPECT_EQ(CheckedEvidence(manager, site.Page("/early")).robotsTxt, RobotsTxtAnswer::Disallowed);
    EXPECT_EQ(CheckedEvidence(manager, site.Page("/late")).robotsTxt, RobotsTxtAnswer::Allowed);
}

TEST(RobotsTxtLookup, DownloadAtMostCutsTheBody) {
    LoopbackServer server;
    server.Page("/big", std::string(100'000, 'x'));
    server.Start();
    PageFetcher fetcher;
    const FetchResult cut = fetcher.DownloadAtMost(server.WideUrl("/big"), 1000, Reach::Listed);
    EXPECT_EQ(cut.body.size(), 1000u);
    EXPECT_EQ(cut.ending, TransferEnding::TooLarge);
    // The fetcher's own limit holds again for the next download.
    EXPECT_EQ(fetcher.Download(server.WideUrl("/big")).body.size(), 100'000u);
}

// The registry reads each origin's robots.txt once, whatever page of it is
// checked, and again once a day has passed.
TEST(RobotsTxtLookup, OncePerOriginAndADay) {
    RobotsSite first(200, kPrivate);
    RobotsSite second(200, kPrivate, "127.0.0.2");
    const std::int64_t start = 1'800'000'000;
    SetNowForTesting(start);
    CLinkManager manager;
    for (const char* path : {"/a", "/private/b", "/c"}) {
        CheckedEvidence(manager, first.Page(path));
        CheckedEvidence(manager, second.Page(path));
    }
    EXPECT_EQ(first.RobotsRequests(), 1);
    EXPECT_EQ(second.RobotsRequests(), 1);
    SetNowForTesting(start + 24 * 3600 - 1);
    CheckedEvidence(manager, first.Page("/a"));
    EXPECT_EQ(first.RobotsRequests(), 1);
    SetNowForTesting(start + 24 * 3600);
    EXPECT_EQ(CheckedEvidence(manager, first.Page("/private/x")).robotsTxt,
              RobotsTxtAnswer::Disallowed);
    EXPECT_EQ(first.RobotsRequests(), 2);
    SetNowForTesting(std::nullopt);
}

// A server error is often brief: it is asked again after an hour.
TEST(RobotsTxtLookup, FailureIsKeptAnHour) {
    RobotsSite site(503, "");
    const std::int64_t start = 1'800'000'000;
    SetNowForTesting(start);
    CLinkManager manager;
    CheckedEvidence(manager, site.Page("/a"));
    SetNowForTesting(start + 3600 - 1);
    CheckedEvidence(manager, site.Page("/a"));
    EXPECT_EQ(site.RobotsRequests(), 1);
    SetNowForTesting(start + 3600);
    CheckedEvidence(manager, site.Page("/a"));
    EXPECT_EQ(site.RobotsRequests(), 2);
    SetNowForTesting(std::nullopt);
}

class Collector final : public IListCheckObserver {
public:
    void EntryFinished(std::size_t, const LinkRecord&, std::size_t) override {}
    void EntryReady(std::size_t, const LinkRecord& entry) override {
        std::lock_guard lock(m_lock);
        entries.push_back(entry);
    }
    std::mutex m_lock;
    std::vector<LinkRecord> entries;
};

// Checking a list, the download threads share one reading per origin, even
// when several ask at the same moment.
TEST(RobotsTxtLookup, ListReadsEachOriginOnce) {
    RobotsSite site(200, kPrivate);
    std::vector<LinkRecord> entries;
    for (const char* path : {"/a", "/private/b", "/c", "/private/d", "/e", "/f"}) {
        LinkRecord entry;
        entry.siteUrl = site.Page(path);
        entry.linkUrl = L"example.org";
        entries.push_back(entry);
    }
    Collector collector;
    ListCheckSettings settings;
    settings.jobs = 6;
    settings.perHost = 6;
    CListChecker checker(entries, settings, collector);
    checker.Start();
    ASSERT_TRUE(checker.WaitFor(30s));
    EXPECT_EQ(site.RobotsRequests(), 1);
    ASSERT_EQ(collector.entries.size(), entries.size());
    std::vector<RobotsTxtAnswer> answers;
    for (const LinkRecord& entry : collector.entries)
        answers.push_back(entry.evidence->robotsTxt);
    using enum RobotsTxtAnswer;
    EXPECT_EQ(answers, (std::vector{Allowed, Disallowed, Allowed, Disallowed, Allowed, Allowed}));
}

// How a download of robots.txt reads, whoever served it.
struct ReadingCase {
    const char* name;
    long status;
    TransferEnding ending;
    std::optional<bool> allowsPrivate; // with rules: what they say of /private/
    RobotsTxtAnswer whole;             // without rules
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.name;
}

class RobotsTxtReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(RobotsTxtReading, FollowsTheStatusAndTheEnding) {
    const ReadingCase& c = GetParam();
    FetchResult download;
    download.httpCode = c.status;
    download.ending = c.ending;
    download.body = kPrivate;
    const RobotsTxtCache::Reading reading = RobotsTxtCache::Read(download);
    ASSERT_EQ(reading.rules != nullptr, c.allowsPrivate.has_value());
    if (reading.rules)
        EXPECT_EQ(reading.rules->Allows("/private/"), *c.allowsPrivate);
    else
        EXPECT_EQ(reading.whole, c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, RobotsTxtReading,
    testing::Values(
        ReadingCase{"ok", 200, TransferEnding::Complete, false, RobotsTxtAnswer::Unknown},
        ReadingCase{"cut_at_the_size_limit", 200, TransferEnding::TooLarge, false,
                    RobotsTxtAnswer::Unknown},
        ReadingCase{"stalled", 200, TransferEnding::Stalled, std::nullopt,
                    RobotsTxtAnswer::Unknown},
        ReadingCase{"cut_off", 200, TransferEnding::Failed, std::nullopt, RobotsTxtAnswer::Unknown},
        ReadingCase{"redirect_not_followed", 301, TransferEnding::Complete, std::nullopt,
                    RobotsTxtAnswer::Unknown},
        ReadingCase{"not_found", 404, TransferEnding::Complete, std::nullopt,
                    RobotsTxtAnswer::Allowed},
        ReadingCase{"gone", 410, TransferEnding::Complete, std::nullopt, RobotsTxtAnswer::Allowed},
        ReadingCase{"too_many_requests", 429, TransferEnding::Complete, std::nullopt,
                    RobotsTxtAnswer::Unknown},
        ReadingCase{"unavailable", 503, TransferEnding::Complete, std::nullopt,
                    RobotsTxtAnswer::Unknown},
        ReadingCase{"no_answer", 0, TransferEnding::Failed, std::nullopt,
                    RobotsTxtAnswer::Unknown}),
    [](const testing::TestParamInfo<ReadingCase>& row) { return std::string(row.param.name); });

} // namespace

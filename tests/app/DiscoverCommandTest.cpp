// veltrane-check --discover end to end: access logs written here name pages
// of a loopback server as the referring pages; they are checked for a link
// to mysite.example, a name that is never looked up.
#include "core/TextConversion.h"
#include "storage/LinkListFile.h"
#include "tests/app/RunCheck.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = APP_FIXTURES;

void WriteGzip(const fs::path& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

// One request in the combined format.
std::string Request(const std::string& time, const std::string& referer,
                    const std::string& client = "203.0.113.9") {
    return client + " - - [" + time + R"(] "GET /pricing HTTP/1.1" 200 5120 ")" + referer +
           R"(" "Mozilla/5.0 (X11; Linux x86_64) \"quoted\"")" + "\n";
}

struct Listed {
    std::string site;
    std::string link;
    bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& entry, std::ostream* os) {
    *os << entry.site << " | " << entry.link;
}

std::vector<Listed> ListedIn(const fs::path& list) {
    LinkListFile file;
    EXPECT_TRUE(file.Load(list)) << list;
    std::vector<Listed> listed;
    for (const LinkRecord& e : *file.Entries())
        listed.push_back({ToUtf8(e.siteUrl), ToUtf8(e.linkUrl)});
    return listed;
}

class Discover : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        s_server->Page("/links",
                       R"(<p>See <a href="https://mysite.example/pricing">Great tool</a></p>)");
        s_server->Page("/nofollow",
                       R"(<a rel="nofollow" href="http://www.mysite.example/">Mysite</a>)");
        s_server->Page("/nolink", R"(<a href="http://other.example/">them</a>)");
        s_server->Page("/spam", R"(<a href="http://casino.example/">win</a>)");
        s_server->Page("/once", R"(<a href="https://mysite.example/">once</a>)");
        s_server->Start();
    }
    static void TearDownTestSuite() { delete s_server; }

    static std::string Page(const std::string& path) { return s_server->Url(path); }

    // Three rotated logs, the oldest compressed, with requests from other
    // sites' pages, from the site itself, from search engines and social
    // sites, with no referer, and lines of another format.
    void SetUp() override {
        WriteGzip(Oldest(), Request("01/Jan/2027:08:00:00 +0000", Page("/links")) +
                                Request("01/Jan/2027:09:00:00 +0000", Page("/spam")));
        WriteBytes(Middle(), Request("02/Jan/2027:08:00:00 +0100", Page("/links"), "2001:db8::7") +
                                 Request("02/Jan/2027:12:00:00 +0000", Page("/nofollow")) +
                                 Request("02/Jan/2027:13:00:00 +0000", Page("/nolink")) +
                                 "this line is not in the format\n");
        WriteBytes(Newest(),
                   Request("03/Jan/2027:08:00:00 +0000", Page("/links")) +
                       Request("03/Jan/2027:12:00:00 +0000", Page("/nofollow")) +
                       Request("03/Jan/2027:13:00:00 +0000", Page("/nolink")) +
                       Request("03/Jan/2027:14:00:00 +0000", Page("/once")) +
                       Request("03/Jan/2027:14:00:01 +0000", "https://www.google.com/") +
                       Request("03/Jan/2027:14:00:02 +0000", "https://l.facebook.com/l.php") +
                       Request("03/Jan/2027:14:00:03 +0000", "https://mysite.example/about") +
                       Request("03/Jan/2027:14:00:04 +0000", "http://www.mysite.example/") +
                       Request("03/Jan/2027:14:00:05 +0000", "android-app://com.example.mail/") +
                       Request("03/Jan/2027:14:00:06 +0000", "-") +
                       R"(203.0.113.9 - - [03/Jan/2027:14:00:07 +0000] "GET / HTTP/1.1" 200)" +
                       "\n");
    }

    fs::path Oldest() const { return home.root() / "access.log.2.gz"; }
    fs::path Middle() const { return home.root() / "access.log.1"; }
    fs::path Newest() const { return home.root() / "access.log"; }
    fs::path List() const { return home.root() / "list.xml"; }

    CommandOutcome Run(std::vector<std::string> logs, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--discover"};
        args.insert(args.end(), logs.begin(), logs.end());
        for (const char* arg : {"--link", "mysite.example", "--list", "", "--jobs", "4"})
            args.emplace_back(arg);
        args[args.size() - 3] = List().string();
        args.insert(args.end(), more.begin(), more.end());
        return RunCheck(args);
    }

    static LoopbackServer* s_server;
    TempHome home;
};

LoopbackServer* Discover::s_server = nullptr;

// What a JSON row says, the check's time and evidence aside.
struct Found {
    std::string site;
    std::string link;
    std::string status;
    std::uint64_t visits;
    std::int64_t firstSeen;
    std::int64_t lastSeen;
    std::string anchorText;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
    *os << f.site << " | " << f.status << " | " << f.visits << " | " << f.firstSeen << "-"
        << f.lastSeen << " | " << f.anchorText;
}

std::vector<Found> FoundIn(const std::string& json) {
    std::vector<Found> found;
    for (const nlohmann::json& row : nlohmann::json::parse(json))
        found.push_back({row["site"], row["link"], row["status"], row["visits"], row["firstSeen"],
                         row["lastSeen"], row["anchorText"]});
    return found;
}

TEST_F(Discover, PrintsTheReferringPagesWithTheirVerdicts) {
    const CommandOutcome outcome =
        Run({Newest().string(), Middle().string(), Oldest().string()}, {"--format", "json"});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    // Most visits first; the page without a link seen twice stays, the one
    // seen once is taken for spam.
    const std::vector<Found> expected = {
        {Page("/links"), "mysite.example/*", "OK", 3, 1798790400, 1798963200, "Great tool"},
        {Page("/nofollow"), "mysite.example/*", "No Follow", 2, 1798891200, 1798977600, "Mysite"},
        {Page("/nolink"), "mysite.example/*", "Not Found", 2, 1798894800, 1798981200, ""},
        {Page("/once"), "mysite.example/*", "OK", 1, 1798984800, 1798984800, "once"}};
    EXPECT_EQ(FoundIn(outcome.out), expected);
    EXPECT_NE(outcome.err.find("2 lines are not in the combined log format"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("1 pages seen once that do not link"), std::string::npos)
        << outcome.err;
    // Finding pages never writes the list.
    EXPECT_FALSE(fs::exists(List()));
}

TEST_F(Discover, RotatedLogsInAnyOrderGiveTheSamePages) {
    std::vector<std::string> logs = {Oldest().string(), Middle().string(), Newest().string()};
    std::ranges::sort(logs);
    const std::vector<Found> first = FoundIn(Run(logs, {"--format", "json"}).out);
    ASSERT_EQ(first.size(), 4u);
    while (std::ranges::next_permutation(logs).found)
        EXPECT_EQ(FoundIn(Run(logs, {"--format", "json"}).out), first);
}

TEST_F(Discover, EveryFormatHasTheSamePages) {
    const std::vector<std::string> logs = {Newest().string(), Middle().string(), Oldest().string()};
    const CommandOutcome text = Run(logs);
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("#  Page")) << text.out;
    EXPECT_NE(text.out.find("Great tool"), std::string::npos) << text.out;
    EXPECT_EQ(std::ranges::count(text.out, '\n'), 5) << text.out;

    const CommandOutcome csv = Run(logs, {"--format", "csv"});
    EXPECT_TRUE(
        csv.out.starts_with("#,Page,Visits,First seen,Last seen,Status,Anchor,HTTP,Evidence"))
        << csv.out;
    EXPECT_NE(csv.out.find("," + Page("/links") + ",3,"), std::string::npos) << csv.out;
    EXPECT_EQ(std::ranges::count(csv.out, '\n'), 5) << csv.out;

    const CommandOutcome jsonl = Run(logs, {"--format", "jsonl"});
    std::vector<std::string> sites;
    for (std::size_t start = 0, end; (end = jsonl.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        sites.push_back(nlohmann::json::parse(jsonl.out.substr(start, end - start))["site"]);
    EXPECT_EQ(sites, (std::vector<std::string>{Page("/links"), Page("/nofollow"), Page("/nolink"),
                                               Page("/once")}));
}

TEST_F(Discover, AddPutsTheLinkingPagesInTheList) {
    const std::vector<std::string> logs = {Newest().string(), Middle().string(), Oldest().string()};
    const CommandOutcome added = Run(logs, {"--add"});
    ASSERT_EQ(added.exitStatus, 0) << added.err;
    EXPECT_NE(added.err.find("3 added, 0 skipped"), std::string::npos) << added.err;
    const std::vector<Listed> expected = {{Page("/links"), "mysite.example/*"},
                                          {Page("/nofollow"), "mysite.example/*"},
                                          {Page("/once"), "mysite.example/*"}};
    EXPECT_EQ(ListedIn(List()), expected);

    // The same logs again add nothing: each page is in the list already.
    const CommandOutcome again = Run(logs, {"--add"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.err.find("0 added, 3 skipped"), std::string::npos) << again.err;
    EXPECT_EQ(ListedIn(List()), expected);
}

TEST_F(Discover, NothingFromTheSiteItselfOrSearchEnginesIsChecked) {
    WriteBytes(Newest(), Request("03/Jan/2027:14:00:01 +0000", "https://www.google.de/") +
                             Request("03/Jan/2027:14:00:03 +0000", "https://mysite.example/") +
                             Request("03/Jan/2027:14:00:03 +0000", "https://t.co/x"));
    const CommandOutcome outcome = Run({Newest().string()}, {"--format", "json"});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "[]\n");
    EXPECT_NE(outcome.err.find("3 log lines read, 0 pages"), std::string::npos) << outcome.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class DiscoverUsage : public testing::TestWithParam<UsageCase> {
protected:
    TempHome home;
};

TEST_P(DiscoverUsage, IsRefused) {
    const CommandOutcome outcome = RunCheck(GetParam().args);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, DiscoverUsage,
    testing::Values(
        UsageCase{"without_link", {"--discover", "access.log"}, "--discover needs --link"},
        UsageCase{"add_without_discover", {"--add"}, "--add requires --discover"},
        UsageCase{"link_alone", {"--link", "mysite.example"}, "--link needs --site"},
        UsageCase{"with_site",
                  {"--discover", "a.log", "--site", "http://a.example/", "--link", "x.example"},
                  "excludes"},
        UsageCase{"missing_log",
                  {"--discover", "/nonexistent/access.log", "--link", "mysite.example"},
                  "cannot read /nonexistent/access.log"},
        UsageCase{"site_without_host", {"--discover", "-", "--link", "ftp://x"}, "--link"},
        UsageCase{"with_notify",
                  {"--discover", "-", "--link", "mysite.example", "--notify"},
                  "no changes to notify"}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

// Google Search Console's "Latest links" export, as it downloads.
TEST(SearchConsoleImport, AddsTheLinkingPagesWithTheSitesLink) {
    TempHome home;
    const fs::path list = home.root() / "list.xml";
    const fs::path csv = kFixtures / "search_console" / "latest_links.csv";
    const CommandOutcome outcome =
        RunCheck({"--import", csv.string(), "--link", "mysite.example", "--list", list.string()});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("3 added, 1 skipped"), std::string::npos) << outcome.err;
    const std::vector<Listed> expected = {{"https://news.example/review", "mysite.example/*"},
                                          {"https://forum.example/t/123", "mysite.example/*"},
                                          {"http://listed.example/", "mysite.example/*"}};
    EXPECT_EQ(ListedIn(list), expected);
}

TEST(SearchConsoleImport, WithoutTheSiteNothingIsImported) {
    TempHome home;
    const fs::path list = home.root() / "list.xml";
    const fs::path csv = kFixtures / "search_console" / "latest_links.csv";
    const CommandOutcome outcome = RunCheck({"--import", csv.string(), "--list", list.string()});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_NE(outcome.err.find(":1: a Search Console links export"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(list));
}

} // namespace

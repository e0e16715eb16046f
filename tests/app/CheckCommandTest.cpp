#include "tests/app/RunCheck.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <sstream>

namespace {

using namespace std::string_literals;

// Each page is one case of the matching rule, served over HTTP and checked
// through the command, for the link address "example.org" unless the row
// names another.
struct PageCase {
    const char* name;
    std::string body;
    const char* verdict;
    int exitStatus;
    const char* link = "example.org";
};

class CheckCommandPages : public testing::TestWithParam<PageCase> {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        for (const PageCase& c : Cases())
            s_server->Page(std::string("/") + c.name, c.body);
        s_server->Start();
    }
    static void TearDownTestSuite() { delete s_server; }

public:
    static std::vector<PageCase> Cases() {
        return {
            {"nofollow_then_followed",
             R"(<a rel="nofollow" href="http://example.org/">a</a><a href="http://www.example.org">b</a>)",
             "OK", 0},
            {"followed_then_nofollow",
             R"(<a href="http://example.org">a</a><a rel="nofollow" href="http://example.org">b</a>)",
             "OK", 0},
            {"only_nofollow", R"(<a rel="nofollow" href="http://example.org/">a</a>)", "No Follow",
             1},
            {"nofollow_then_suffix_path",
             R"(<a rel="nofollow" href="http://example.org">a</a><p><a href="http://example.org/contact">b</a>)",
             "No Follow", 1},
            {"https_scheme", R"(<a href="https://example.org/">a</a>)", "OK", 0},
            {"https_www_in_capitals", R"(<a href="HTTPS://www.example.org">a</a>)", "OK", 0},
            {"scheme_relative", R"(<a href="//example.org/">a</a>)", "OK", 0},
            {"tracking_parameters", R"(<a href="https://example.org/?utm_source=x#top">a</a>)",
             "OK", 0},
            {"https_other_path", R"(<a href="https://example.org/about">a</a>)", "Not Found", 1},
            {"https_longer_host", R"(<a href="https://example.org.evil.net/">a</a>)", "Not Found",
             1},
            {"https_address_in_query", R"(<a href="https://other.example/?u=example.org">a</a>)",
             "Not Found", 1},
            {"host_in_capitals", R"(<a href="http://EXAMPLE.org/">a</a>)", "OK", 0},
            {"rel_in_capitals", R"(<a rel="NoFollow" href="www.example.org/">a</a>)", "No Follow",
             1},
            // The link a person means, as the verdict table has it.
            {"typed_with_slash_page_without", R"(<a href="https://example.org">a</a>)", "OK", 0,
             "https://example.org/"},
            {"typed_without_slash_page_with", R"(<a href="http://example.org/">a</a>)", "OK", 0,
             "https://example.org"},
            {"host_in_capitals_in_the_link", R"(<a href="https://example.org/">a</a>)", "OK", 0,
             "https://Example.ORG/"},
            {"escape_in_other_letter_case", R"(<a href="https://example.org/caf%c3%a9">a</a>)",
             "OK", 0, "example.org/caf%C3%A9"},
            {"www_in_the_link_only", R"(<a href="https://example.org/">a</a>)", "OK", 0,
             "www.example.org"},
            {"any_page_deep_page", R"(<a href="https://www.example.org/blog/2026/post">a</a>)",
             "OK", 0, "example.org/*"},
            {"any_page_look_alike_host", R"(<a href="https://example.org.evil.net/post">a</a>)",
             "Not Found", 1, "example.org/*"},
            {"any_page_prefix_host", R"(<a href="https://notexample.org/post">a</a>)", "Not Found",
             1, "example.org/*"},
            {"sponsored", R"(<a rel="Sponsored" href="https://example.org/">a</a>)", "No Follow",
             1},
            {"ugc", R"(<a rel="ugc noopener" href="https://example.org/">a</a>)", "No Follow", 1},
            {"nofollowers", R"(<a rel="nofollowers" href="https://example.org/">a</a>)", "OK", 0},
            // Browsers read on past a zero byte.
            {"zero_byte_before_the_link", "<p>\0<a href=\"http://example.org/\">a</a>"s, "OK", 0},
            {"no_body", "", "Not Found", 1},
        };
    }
    static LoopbackServer* s_server;
};

LoopbackServer* CheckCommandPages::s_server = nullptr;

TEST_P(CheckCommandPages, PrintTheVerdictAndExitWithItsStatus) {
    const CommandOutcome outcome = RunCheck(
        {"--site", s_server->Url(std::string("/") + GetParam().name), "--link", GetParam().link});
    EXPECT_EQ(outcome.out, std::string(GetParam().verdict) + "\n");
    EXPECT_EQ(outcome.exitStatus, GetParam().exitStatus);
}

INSTANTIATE_TEST_SUITE_P(TieBreaks, CheckCommandPages,
                         testing::ValuesIn(CheckCommandPages::Cases()),
                         [](const testing::TestParamInfo<PageCase>& row) {
                             return std::string(row.param.name);
                         });

// A timer's run often has the C locale: the page asked for is the same.
TEST(CheckCommand, NonAsciiAddressIsFetchedAsUtf8InTheCLocale) {
    LoopbackServer server;
    server.Page("/b\xC3\xBC"
                "cher",
                R"(<a href="https://example.org/">a</a>)");
    server.Start();
    const CommandOutcome outcome = RunProcess({VELTRANE_CHECK, "--site",
                                               server.Url("/b\xC3\xBC"
                                                          "cher"),
                                               "--link", "example.org"},
                                              {{"LC_ALL", "C"}, {"LANG", "C"}});
    EXPECT_EQ(outcome.out, "OK\n") << outcome.err;
    EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(CheckCommand, JsonNamesTheSiteLinkVerdictCodeAndTime) {
    LoopbackServer server;
    server.Page("/", R"(<a href="http://example.org/" rel="nofollow">a</a>)");
    server.Start();
    const std::time_t before = std::time(nullptr);
    const CommandOutcome outcome =
        RunCheck({"--site", server.Url("/"), "--link", "example.org", "--format", "json"});
    const auto json = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(json["site"], server.Url("/"));
    EXPECT_EQ(json["link"], "example.org");
    EXPECT_EQ(json["status"], "No Follow");
    EXPECT_EQ(json["code"], 3);
    EXPECT_GE(json["checked"].get<std::int64_t>(), before);
    EXPECT_EQ(outcome.exitStatus, 1);
}

// Failures of the site are told apart from a missing link, and only OK
// exits with 0.
struct FailureCase {
    const char* name;
    std::string site; // PORT stands for the test server's port, CLOSED for a closed one
    const char* verdict;
};

class CheckCommandFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(CheckCommandFailures, PrintTheFailureVerdictAndExitWithOne) {
    const int closedPort = ClosedLoopbackPort();
    LoopbackServer server;
    server.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body><p>No such page</p>", "text/html");
    });
    server.server().Get("/gone-with-link", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"(<html><body><a href="http://example.org/">home</a>)", "text/html");
    });
    server.server().Get("/busy", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("<html><body><p>Try later</p>", "text/html");
    });
    server.Start();
    std::string site = GetParam().site;
    for (const auto& [token, port] : {std::pair{"PORT", server.port()}, {"CLOSED", closedPort}})
        if (const auto at = site.find(token); at != std::string::npos)
            site.replace(at, std::string(token).size(), std::to_string(port));

    const CommandOutcome outcome = RunCheck({"--site", site, "--link", "example.org"});
    EXPECT_EQ(outcome.out, std::string(GetParam().verdict) + "\n");
    EXPECT_EQ(outcome.exitStatus, GetParam().verdict == std::string("OK") ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, CheckCommandFailures,
    testing::Values(FailureCase{"refused", "http://127.0.0.1:CLOSED/", "Server Error"},
                    FailureCase{"unresolvable", "http://nothing.invalid/", "Server Error"},
                    FailureCase{"not_found_page", "http://127.0.0.1:PORT/gone", "HTTP Error"},
                    FailureCase{"unavailable_page", "http://127.0.0.1:PORT/busy", "HTTP Error"},
                    FailureCase{"not_found_page_with_the_link",
                                "http://127.0.0.1:PORT/gone-with-link", "OK"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// A site or link no entry could have is refused before anything is
// fetched, with the reason an import gives for such a row.
struct RefusedAddressCase {
    const char* name;
    const char* site;
    const char* link;
    const char* message;
};

void PrintTo(const RefusedAddressCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckCommandAddresses : public testing::TestWithParam<RefusedAddressCase> {};

TEST_P(CheckCommandAddresses, AreRefusedWithStatusTwoAndNothingChecked) {
    const CommandOutcome outcome =
        RunCheck({"--site", GetParam().site, "--link", GetParam().link, "--no-history"});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, std::string("veltrane-check: ") + GetParam().message + "\n");
}

const char kNotWeb[] = "--site: the site is not an http or https address";

INSTANTIATE_TEST_SUITE_P(
    Sites, CheckCommandAddresses,
    testing::Values(
        RefusedAddressCase{"ftp", "ftp://x", "example.org", kNotWeb},
        RefusedAddressCase{"local_file", "file:///etc/passwd", "example.org", kNotWeb},
        RefusedAddressCase{"mail_address", "mailto:a@b", "example.org", kNotWeb},
        RefusedAddressCase{"gopher", "gopher://127.0.0.1:1/_x", "example.org", kNotWeb},
        // libcurl used to take "file:secret" for a user name.
        RefusedAddressCase{"scheme_before_a_user_name", "file:secret@127.0.0.1:1/ok_page",
                           "example.org", kNotWeb},
        RefusedAddressCase{"blank_inside_the_site", "http:// blog.example/post", "example.org",
                           kNotWeb},
        RefusedAddressCase{"blank_site", " \t", "example.org", "--site: no site"},
        RefusedAddressCase{"blank_link", "http://127.0.0.1:1/", "  ", "--link: no link"},
        RefusedAddressCase{"line_break_in_the_link", "http://127.0.0.1:1/", "my\nsite.example",
                           "--link: the link holds a line break or another control character"}),
    [](const testing::TestParamInfo<RefusedAddressCase>& row) {
        return std::string(row.param.name);
    });

// The page and link checked are the ones an entry would name: blanks
// trimmed and a site without a scheme read as http.
TEST(CheckCommand, SiteWithBlanksAndNoSchemeIsCheckedAsItsHttpAddress) {
    LoopbackServer server;
    server.Page("/post", R"(<a href="http://example.org/">us</a>)");
    server.Start();
    const std::string site = "127.0.0.1:" + std::to_string(server.port()) + "/post";
    const CommandOutcome outcome = RunCheck({"--site", " " + site + " ", "--link", " example.org\t",
                                             "--format", "json", "--no-history"});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const nlohmann::json result = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(result["site"], "http://" + site);
    EXPECT_EQ(result["link"], "example.org");
    EXPECT_EQ(result["status"], "OK");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class CheckCommandUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CheckCommandUsage, FailsWithAMessageAndStatusTwo) {
    const CommandOutcome outcome = RunCheck(GetParam().args);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_FALSE(outcome.err.empty());
    EXPECT_TRUE(outcome.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CheckCommandUsage,
    testing::Values(UsageCase{"site_without_link", {"--site", "http://x.example/"}},
                    UsageCase{"unknown_format", {"--site", "a", "--link", "b", "--format", "xml"}},
                    UsageCase{"unknown_option", {"--bogus"}}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

// The help ends with examples of the common runs, each a command line
// followed by what it does; the manual page makes them its EXAMPLES.
TEST(CheckCommand, HelpEndsWithExamplesOfTheCommonRuns) {
    const CommandOutcome help = RunCheck({"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    const std::size_t examples = help.out.rfind("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos) << help.out;
    std::string section = help.out.substr(examples);
    section.erase(section.find_last_not_of('\n') + 1);
    EXPECT_EQ(section.find("\n\n", 1), std::string::npos) << "a section follows the examples";
    for (const char* run : {"  veltrane-check --site ", "  veltrane-check --jobs 16",
                            "  veltrane-check --changes --notify\n", "veltrane-check.timer",
                            "  veltrane-check --import links.csv", "  veltrane-check --report "})
        EXPECT_NE(section.find(run), std::string::npos) << run;
}

TEST(CheckCommand, HelpAndVersionSucceed) {
    const CommandOutcome help = RunCheck({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--site"), std::string::npos);
    const CommandOutcome version = RunCheck({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_NE(version.out.find("veltrane-check"), std::string::npos);
}

} // namespace

#include "tests/app/RunCheck.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A page of the test server for the link address "example.org".
struct Served {
    int status = 200;
    std::string body;
    std::string robotsHeader = {}; // the X-Robots-Tag value; none when empty
};

// Each row checks one site through the command with --format json and
// compares the evidence with what that site shows. bytes, seconds and error
// are compared by rule, not by value: error is the library's wording.
struct EvidenceCase {
    const char* name;
    std::string site; // PORT stands for the test server's port, CLOSED for a closed one
    Served served;    // what the server answers at /NAME, when site names it
    const char* verdict;
    json evidence; // every member but bytes, seconds and error
};

void PrintTo(const EvidenceCase& c, std::ostream* os) {
    *os << c.name;
}

// Every page's linking anchor reads "us" unless told.
json Anchor(const char* href, const char* rel, int index, const char* text = "us") {
    return {{"href", href}, {"rel", rel}, {"text", text}, {"index", index}, {"number", index + 1}};
}

json Evidence(int status, const char* transfer, json anchor, bool robotsNofollow = false,
              json relSignals = json::array(), json nearMiss = nullptr,
              const char* parse = "complete") {
    // None of these pages has a script: none is rendered.
    return {{"httpStatus", status},
            {"transfer", transfer},
            {"anchor", anchor},
            {"robotsNofollow", robotsNofollow},
            {"relSignals", relSignals},
            {"nearMiss", nearMiss},
            {"rendered", false},
            {"renderError", ""},
            // The test server has no robots.txt: a 404, so everything is allowed.
            {"noindex", false},
            {"canonical", nullptr},
            {"robotsTxt", status == 0 ? "unknown" : "allowed"},
            {"parse", parse}};
}

json Noindexed(json evidence) {
    evidence["noindex"] = true;
    return evidence;
}

const char* const kOtherAnchor = R"(<a href="http://other.example/">them</a>)";

std::vector<EvidenceCase> Cases() {
    const std::string link = R"(<a href="http://example.org/" rel="me">us</a>)";
    return {
        {"ok_page",
         "http://127.0.0.1:PORT/ok_page",
         {200, kOtherAnchor + link},
         "OK",
         Evidence(200, "complete", Anchor("http://example.org/", "me", 1))},
        {"nofollow_page",
         "http://127.0.0.1:PORT/nofollow_page",
         {200, R"(<a rel="nofollow" href="www.example.org">us</a>)"},
         "No Follow",
         Evidence(200, "complete", Anchor("www.example.org", "nofollow", 0))},
        {"not_found_page",
         "http://127.0.0.1:PORT/not_found_page",
         {404, "<html><body><p>No such page</p>"},
         "HTTP Error",
         Evidence(404, "complete", nullptr)},
        {"refused_connection",
         "http://127.0.0.1:CLOSED/",
         {},
         "Server Error",
         Evidence(0, "failed", nullptr)},
        {"meta_robots_nofollow",
         "http://127.0.0.1:PORT/meta_robots_nofollow",
         {200,
          R"(<html><head><meta name="Robots" content="noindex, nofollow"></head><body>)" + link},
         "OK",
         Noindexed(Evidence(200, "complete", Anchor("http://example.org/", "me", 0), true))},
        {"robots_header_nofollow",
         "http://127.0.0.1:PORT/robots_header_nofollow",
         {200, link, "nofollow"},
         "OK",
         Evidence(200, "complete", Anchor("http://example.org/", "me", 0), true)},
        {"robots_follow",
         "http://127.0.0.1:PORT/robots_follow",
         {200, R"(<html><head><meta name="robots" content="index, follow"></head><body>)" + link,
          "noarchive"},
         "OK",
         Evidence(200, "complete", Anchor("http://example.org/", "me", 0), false)},
        {"sponsored_anchor",
         "http://127.0.0.1:PORT/sponsored_anchor",
         {200, R"(<a rel="sponsored" href="http://example.org">us</a>)"},
         "No Follow",
         Evidence(200, "complete", Anchor("http://example.org", "sponsored", 0), false,
                  {"sponsored"})},
        {"https_link_only",
         "http://127.0.0.1:PORT/https_link_only",
         {200, R"(<a href="https://example.org/">us</a>)"},
         "OK",
         Evidence(200, "complete", Anchor("https://example.org/", "", 0))},
        {"link_to_another_page",
         "http://127.0.0.1:PORT/link_to_another_page",
         {200, R"(<a href="https://example.org/about">us</a>)"},
         "Not Found",
         Evidence(
             200, "complete", nullptr, false, json::array(),
             {{"href", "https://example.org/about"}, {"reason", "followed by a path (/about)"}})},
        // The parser goes round in circles on this page: the page is read
        // flattened, and the evidence says why.
        {"parser_circling",
         "http://127.0.0.1:PORT/parser_circling",
         {200, R"(<tbody><dl></table><table>t <a href="http://example.org/">us</a>)"},
         "OK",
         Evidence(200, "complete", Anchor("http://example.org/", "", 0), false, json::array(),
                  nullptr, "circling")},
    };
}

class CheckEvidence : public testing::TestWithParam<EvidenceCase> {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        for (const EvidenceCase& c : Cases())
            Serve(c.name, c.served);
        s_server->Start();
        s_closedPort = ClosedLoopbackPort();
    }
    static void TearDownTestSuite() { delete s_server; }

    static void Serve(const std::string& name, const Served& served) {
        s_server->server().Get("/" + name,
                               [served](const httplib::Request&, httplib::Response& res) {
                                   res.status = served.status;
                                   if (!served.robotsHeader.empty())
                                       res.set_header("X-Robots-Tag", served.robotsHeader);
                                   res.set_content(served.body, "text/html");
                               });
    }

    static std::string Site(std::string site) {
        for (const auto& [token, port] :
             {std::pair{"PORT", s_server->port()}, {"CLOSED", s_closedPort}})
            if (const auto at = site.find(token); at != std::string::npos)
                site.replace(at, std::string(token).size(), std::to_string(port));
        return site;
    }

    static LoopbackServer* s_server;
    static int s_closedPort;
};

LoopbackServer* CheckEvidence::s_server = nullptr;
int CheckEvidence::s_closedPort = 0;

TEST_P(CheckEvidence, JsonCarriesWhatTheCheckSaw) {
    const EvidenceCase& c = GetParam();
    const CommandOutcome outcome =
        RunCheck({"--site", Site(c.site), "--link", "example.org", "--format", "json"});
    const json result = json::parse(outcome.out);
    EXPECT_EQ(result["status"], c.verdict);
    json evidence = result["evidence"];
    ASSERT_TRUE(evidence.is_object()) << outcome.out;

    const json::number_unsigned_t bytes = evidence.at("bytes");
    EXPECT_EQ(bytes, c.served.body.size());
    EXPECT_GE(evidence.at("seconds").get<double>(), 0.0);
    EXPECT_LT(evidence.at("seconds").get<double>(), 60.0);
    const std::string error = evidence.at("error");
    EXPECT_EQ(error.empty(), c.evidence["transfer"] != "failed") << error;
    // None of these pages moved or turned the check away.
    EXPECT_EQ(evidence.at("redirects"), json::array());
    EXPECT_EQ(evidence.at("finalUrl"), Site(c.site));
    EXPECT_EQ(evidence.at("blocked"), nullptr);
    EXPECT_EQ(evidence.at("retryAfter"), nullptr);
    EXPECT_EQ(evidence.at("fetches"), 1);
    for (const char* key :
         {"bytes", "seconds", "error", "redirects", "finalUrl", "blocked", "retryAfter", "fetches"})
        evidence.erase(key);
    EXPECT_EQ(evidence, c.evidence);
}

INSTANTIATE_TEST_SUITE_P(Sites, CheckEvidence, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<EvidenceCase>& row) {
                             return std::string(row.param.name);
                         });

// The command refuses a site of another scheme before it fetches anything;
// a page that moves to one is where the check meets it, and the evidence
// tells that transfer apart from a failed one.
TEST(CheckEvidenceRedirects, MoveToAnotherSchemeIsARefusedTransfer) {
    for (const char* target : {"gopher://127.0.0.1:1/_x", "file:///etc/passwd"}) {
        SCOPED_TRACE(target);
        LoopbackServer server;
        server.server().Get("/moved", [target](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", target);
        });
        server.Start();
        const CommandOutcome outcome =
            RunCheck({"--site", server.Url("/moved"), "--link", "example.org", "--format", "json",
                      "--no-history"});
        EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
        const json result = json::parse(outcome.out);
        EXPECT_EQ(result["status"], "Server Error");
        EXPECT_EQ(result["evidence"]["transfer"], "refused-scheme");
        EXPECT_EQ(result["evidence"]["finalUrl"], target);
    }
}

// A body that never ends is cut at the size cap and judged as far as it
// came, which here holds the link.
TEST(CheckEvidenceLimits, EndlessBodyIsCutAtTheSizeCap) {
    LoopbackServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
            static const std::string anchor = R"(<a href="http://example.org/">us</a>)";
            const std::string blanks(64 * 1024, ' ');
            if (!sink.write(anchor.data(), anchor.size()))
                return false;
            while (sink.write(blanks.data(), blanks.size())) {
            }
            return false;
        });
    });
    server.Start();
    const CommandOutcome outcome =
        RunCheck({"--site", server.Url("/"), "--link", "example.org", "--format", "json"});
    const json result = json::parse(outcome.out);
    EXPECT_EQ(result["status"], "OK");
    EXPECT_EQ(result["evidence"]["transfer"], "too-large");
    EXPECT_EQ(result["evidence"]["httpStatus"], 200);
    EXPECT_EQ(result["evidence"]["bytes"], 32u * 1024 * 1024);
    EXPECT_EQ(result["evidence"]["error"], "");
}

TEST(CheckEvidenceMembers, EvidenceHasExactlyItsKeys) {
    LoopbackServer server;
    server.Page("/", R"(<a href="http://example.org/">us</a>)");
    server.Start();
    const CommandOutcome outcome =
        RunCheck({"--site", server.Url("/"), "--link", "example.org", "--format", "json"});
    const json result = json::parse(outcome.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : result["evidence"].items())
        keys.push_back(key);
    std::ranges::sort(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "anchor",     "blocked",        "bytes",      "canonical",   "error",
                        "fetches",    "finalUrl",       "httpStatus", "nearMiss",    "noindex",
                        "parse",      "redirects",      "relSignals", "renderError", "rendered",
                        "retryAfter", "robotsNofollow", "robotsTxt",  "seconds",     "transfer"}));
}

// The evidence in words and in JSON name the deciding anchor by the same
// number and text; JSON's index counts from 0, as programs count.
TEST(CheckEvidenceAnchor, TextAndJsonNameTheSameAnchor) {
    LoopbackServer server;
    server.Page("/", R"(<a href="http://other.example/">them</a>)"
                     R"(<a href="http://other.example/b">them</a>)"
                     "<a href=\"http://example.org/\">\n  <b>Our</b>   <i>site</i>\n</a>");
    server.Start();
    const std::vector<std::string> check = {"--site", server.Url("/"), "--link", "example.org"};
    std::vector<std::string> explain = check;
    explain.push_back("--explain");
    std::vector<std::string> jsonFormat = check;
    jsonFormat.insert(jsonFormat.end(), {"--format", "json"});
    const json anchor = json::parse(RunCheck(jsonFormat).out)["evidence"]["anchor"];
    EXPECT_EQ(anchor["index"], 2);
    EXPECT_EQ(anchor["number"], 3);
    EXPECT_EQ(anchor["text"], "Our site");
    const std::string text = RunCheck(explain).out;
    EXPECT_NE(text.find(", anchor 3 http://example.org/ \"Our site\"\n"), std::string::npos)
        << text;
    std::vector<std::string> jsonLines = check;
    jsonLines.insert(jsonLines.end(), {"--format", "jsonl"});
    EXPECT_EQ(json::parse(RunCheck(jsonLines).out)["evidence"]["anchor"]["text"], "Our site");
}

// --explain puts one line of evidence, indented, under the verdict.
TEST(CheckEvidenceMembers, ExplainPrintsTheEvidenceUnderTheVerdict) {
    LoopbackServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<p>gone</p>", "text/html");
    });
    server.Start();
    const CommandOutcome outcome =
        RunCheck({"--site", server.Url("/"), "--link", "mysite.example", "--explain"});
    const std::string prefix = "HTTP Error\n  HTTP 404, 11 B in ";
    EXPECT_EQ(outcome.out.substr(0, prefix.size()), prefix) << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with(" s, no anchor to mysite.example\n")) << outcome.out;
}

TEST(CheckEvidenceMembers, ExplainIsOnlyForText) {
    const CommandOutcome outcome =
        RunCheck({"--site", "http://a/", "--link", "a", "--explain", "--format", "json"});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_NE(outcome.err.find("--explain"), std::string::npos);
}

} // namespace

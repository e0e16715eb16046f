/*
 * Checks that a page which carries the link but is closed to search engines keeps its OK verdict,
 * while each output form says what closes it. The fixture serves both pages and a robots.txt from
 * a loopback server, and the tests run the command against them through RunCheck and compare what
 * it printed. The --explain and CSV tests look for the one sentence Reasons() builds; the JSON
 * test reads separate evidence fields.
 */
#include "tests/app/RunCheck.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A page that carries the link and keeps search engines away in every way
// there is, and one that does not.
class IndexabilityOutput : public testing::Test {
protected:
    void SetUp() override {
        m_server.server().Get("/robots.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("User-agent: *\nDisallow: /closed\n", "text/plain");
        });
        m_server.Page("/closed", R"(<html><head><meta name="robots" content="noindex">)"
                                 R"(<link rel="canonical" href="/original"></head><body>)"
                                 R"(<a href="http://mysite.example/">me</a>)");
        m_server.Page("/open", R"(<a href="http://mysite.example/">me</a>)");
        m_server.Start();
    }

    // The page gives its canonical address as the relative "/original"; the output is expected to
    // hold it resolved against the server's address.
    std::string Reasons() const {
        return "not indexable: the page says noindex; its canonical address is " +
               m_server.Url("/original") + "; robots.txt disallows it";
    }

    LoopbackServer m_server;
};

TEST_F(IndexabilityOutput, JsonNamesEachReasonAndTheVerdictStays) {
    const CommandOutcome outcome = RunCheck(
        {"--site", m_server.Url("/closed"), "--link", "mysite.example", "--format", "json"});
    const json result = json::parse(outcome.out);
    EXPECT_EQ(result["status"], "OK");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(result["evidence"]["noindex"], true);
    EXPECT_EQ(result["evidence"]["canonical"], m_server.Url("/original"));
    EXPECT_EQ(result["evidence"]["robotsTxt"], "disallowed");
}

TEST_F(IndexabilityOutput, ExplainSaysWhyThePageIsNotIndexable) {
    const CommandOutcome closed =
        RunCheck({"--site", m_server.Url("/closed"), "--link", "mysite.example", "--explain"});
    EXPECT_TRUE(closed.out.starts_with("OK\n")) << closed.out;
    EXPECT_TRUE(closed.out.ends_with(", " + Reasons() + "\n")) << closed.out;
    const CommandOutcome open =
        RunCheck({"--site", m_server.Url("/open"), "--link", "mysite.example", "--explain"});
    // "not indexable" contains "indexable", so this one search rules out the whole sentence for
    // the open page.
    EXPECT_EQ(open.out.find("indexable"), std::string::npos) << open.out;
}

TEST_F(IndexabilityOutput, CsvEvidenceColumnSaysItToo) {
    TempHome home;
    const auto list = home.root() / "list.xml";
    WriteBytes(list, "<Tessarins><Tessarin><Site>" + m_server.Url("/closed") +
                         "</Site><Link>mysite.example</Link></Tessarin></Tessarins>\n");
    const CommandOutcome outcome =
        RunCheck({"--list", list.string(), "--format", "csv", "--no-history"});
    // The row starts after the header line.
    const std::size_t rowStart = outcome.out.find('\n') + 1;
    const std::string row = outcome.out.substr(rowStart);
    EXPECT_NE(row.find(",OK,"), std::string::npos) << row;
    // The evidence holds commas, so its CSV cell is quoted and the row ends in a quote before the
    // line break.
    EXPECT_TRUE(row.ends_with(", " + Reasons() + "\"\n")) << row;
}

} // namespace

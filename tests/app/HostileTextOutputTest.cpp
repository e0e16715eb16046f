#include "core/Csv.h"
#include "core/TextConversion.h"
#include "tests/support/CommandRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListXml.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace fs = std::filesystem;

namespace {

// U+FFFD as UTF-8: what a byte that is not UTF-8 becomes.
const std::string kReplacement = "\xef\xbf\xbd";

// A page the test server shows at /page, and the list file of one entry for
// it; the installed command runs in a home of the test's own, so each test
// starts without a history.
class HostileText : public testing::Test {
protected:
    void Serve(const std::string& body) {
        m_server.Page("/page", body);
        // A redirect to a page that links, whose target is not UTF-8 where
        // the network library passes it on as it came: in the fragment.
        m_server.server().Get("/moved",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.status = 302;
                                  response.set_header("Location", Url("/landing#\xff\xfe"));
                              });
        m_server.Page("/landing", R"(<a href="http://mysite.example/">me</a>)");
        m_server.Start();
    }

    std::string Url(const std::string& path) const { return m_server.Url(path); }

    // A list file of one entry per site, each for link.
    std::string ListOf(const std::vector<std::string>& sites, const std::string& link) const {
        const fs::path path = home.root() / "list.xml";
        WriteBytes(path, ListXml(sites, link));
        return path.string();
    }

    CommandOutcome Run(std::vector<std::string> args) const {
        args.insert(args.begin(), VELTRANE_CHECK);
        return RunProcess(args, {{"XDG_DATA_HOME", home.dataHome().string()}});
    }

    TempHome home;

private:
    LoopbackServer m_server;
};

// Decoding replaces what is not UTF-8, so only UTF-8 comes back unchanged.
bool IsUtf8(const std::string& text) {
    return ToUtf8(FromUtf8(text)) == text;
}

// Every line of JSON lines, or the one document of JSON, is JSON; the
// parser refuses strings that are not UTF-8.
void ExpectJson(const std::string& out, bool lines) {
    if (!lines) {
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
        return;
    }
    std::istringstream stream(out);
    std::size_t count = 0;
    for (std::string line; std::getline(stream, line); ++count)
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    EXPECT_GT(count, 0u);
}

// A page with bytes that are not UTF-8 where the evidence keeps them.
struct HostileCase {
    const char* name;
    std::string path; // of the site on the test server
    std::string page; // served at /page
    // How the bad bytes show: U+FFFD, or escaped as a browser escapes an
    // address.
    std::string shownAs = kReplacement;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileBytes : public HostileText, public testing::WithParamInterface<HostileCase> {};

// One run after another, as a cron job would make them, each in a format
// that promises UTF-8: each ends as the check ended (0 or 1), never on the
// JSON writer's refusal, and shows the bad bytes as U+FFFD (or, in an
// address, as the escapes a browser writes).
TEST_P(HostileBytes, EveryOutputIsUtf8AndEveryRunEnds) {
    Serve(GetParam().page);
    const std::string list = ListOf({Url(GetParam().path)}, "mysite.example");
    const fs::path report = home.root() / "report.html";
    struct Step {
        const char* name;
        std::vector<std::string> args;
        bool jsonLines;
    };
    const std::vector<Step> steps = {
        {"changes_json", {"--list", list, "--changes", "--format", "json"}, false},
        {"json", {"--list", list, "--format", "json"}, false},
        {"jsonl", {"--list", list, "--format", "jsonl"}, true},
        {"text", {"--list", list, "--explain"}, false},
        {"history_json", {"--history", "--format", "json"}, false},
        {"history_jsonl", {"--history", "--format", "jsonl"}, true},
        {"report", {"--list", list, "--format", "json", "--report", report.string()}, false},
        {"single_json",
         {"--site", Url(GetParam().path), "--link", "mysite.example", "--format", "json"},
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const CommandOutcome outcome = Run(step.args);
        EXPECT_TRUE(outcome.exitStatus == 0 || outcome.exitStatus == 1) << outcome.exitStatus;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(IsUtf8(outcome.out)) << outcome.out;
        EXPECT_NE(outcome.out.find(GetParam().shownAs), std::string::npos) << outcome.out;
        if (std::string_view(step.name) != "text")
            ExpectJson(outcome.out, step.jsonLines);
    }
    const std::string html = ReadBytes(report);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(IsUtf8(html));
    EXPECT_NE(html.find(GetParam().shownAs), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HostileBytes,
    testing::Values(HostileCase{"encoded_surrogate_in_rel", "/page",
                                "<a href=\"http://mysite.example/\" rel=\"\xed\xa0\x80\">me</a>"},
                    // The parser replaces a lone Latin-1 byte itself, not this.
                    HostileCase{"encoded_surrogate_in_href", "/page",
                                "<a href=\"http://mysite.example/\xed\xa0\x80\">me</a>"},
                    HostileCase{"latin1_bytes_in_location_fragment", "/moved", "", "%FF%FE"}),
    [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

// The CSV of the verdicts and of the history is opened in spreadsheets: a
// list's link that starts like a formula is written as text.
TEST_F(HostileText, CsvCellsThatLookLikeFormulasAreWrittenAsText) {
    Serve(R"(<a href="http://other.example/">them</a>)");
    const std::vector<std::string> formulas = {"=HYPERLINK(\"http://evil.example\")", "+1+1",
                                               "-2+3", "@SUM(A1)"};
    for (const std::string& link : formulas) {
        SCOPED_TRACE(link);
        const std::string list = ListOf({Url("/page")}, link);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--list", list, "--format", "csv"},
              std::vector<std::string>{"--history", "--format", "csv"}}) {
            const CommandOutcome outcome = Run(args);
            ASSERT_LE(outcome.exitStatus, 1) << outcome.err;
            const CsvTable table = ReadCsv(outcome.out);
            ASSERT_TRUE(table.errors.empty()) << outcome.out;
            ASSERT_GE(table.rows.size(), 2u) << outcome.out;
            bool found = false;
            for (const CsvRow& row : table.rows)
                for (const std::string& cell : row.fields) {
                    EXPECT_TRUE(cell.empty() ||
                                std::string_view("=+-@").find(cell[0]) == std::string_view::npos)
                        << args[0] << ": " << cell;
                    found = found || cell == "'" + link;
                }
            EXPECT_TRUE(found) << args[0] << ": " << outcome.out;
        }
    }
}

// A list file is text anyone may have written: an escape sequence or a bell
// in an entry shows as its escape in the table, the evidence line and CSV,
// and never reaches the terminal.
TEST_F(HostileText, ControlsFromTheListNeverReachTheTerminal) {
    Serve(R"(<a href="http://mysite.example/">me</a>)");
    const std::string site = Url("/page") + "?\x1b]0;owned\x07\x1b[2J";
    const std::string list = ListOf({site}, "mysite.example/\x1b[31m");
    const std::vector<std::vector<std::string>> runs = {
        {"--list", list, "--changes", "--explain"},
        {"--list", list},
        {"--list", list, "--explain"},
        {"--list", list, "--format", "csv"},
        {"--history"},
        {"--history", "--format", "csv"},
    };
    for (const std::vector<std::string>& args : runs) {
        const CommandOutcome outcome = Run(args);
        std::string joined;
        for (const std::string& arg : args)
            joined += arg + ' ';
        SCOPED_TRACE(joined);
        EXPECT_LE(outcome.exitStatus, 1) << outcome.err;
        EXPECT_EQ(outcome.out.find_first_of("\x1b\x07"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("?\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos)
            << outcome.out;
    }
}

} // namespace

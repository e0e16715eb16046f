#include "DataFolder.h"
#include "FileBytes.h"
#include "LoopbackServer.h"
#include "RunCheck.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = APP_FIXTURES;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// Each run of two or more blanks, the gap between two columns, as "|".
std::string ColumnsMarked(const std::string& text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find_first_not_of(' ', pos);
        const std::size_t blanks = (end == std::string::npos ? text.size() : end) - pos;
        if (blanks >= 2) {
            out += '|';
            pos += blanks;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

// Pages for the link address "mysite.example", one per verdict, and list
// fixtures whose "@BASE@" stands for the server's address.
class CheckList : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        s_server->Page("/ok", R"(<a href="http://mysite.example/">me</a>)");
        s_server->Page("/nofollow", R"(<a rel="nofollow" href="mysite.example">me</a>)");
        s_server->Page("/missing", R"(<a href="http://other.example/">them</a>)");
        s_server->Start();
    }
    static void TearDownTestSuite() { delete s_server; }

    std::string Base() const { return s_server->Url(""); }

    fs::path ListFrom(const char* fixture) {
        const fs::path path = home.root() / fixture;
        WriteBytes(path, Replace(ReadBytes(kFixtures / fixture), "@BASE@", Base()));
        return path;
    }

    // Output with the server's address and the check times made constant.
    std::string Normalised(const std::string& text) const {
        std::string out = Replace(text, Base(), "BASE");
        for (std::size_t pos = 0; pos + kTimeShape.size() <= out.size(); ++pos)
            if (IsTimeAt(out, pos))
                out.replace(pos, kTimeShape.size(), "TIME");
        return out;
    }

    // "%Y-%m-%d  %H:%M:%S" with 9 for every digit.
    static constexpr std::string_view kTimeShape = "9999-99-99  99:99:99";

    static bool IsTimeAt(const std::string& text, std::size_t pos) {
        for (std::size_t i = 0; i < kTimeShape.size(); ++i) {
            const char c = text[pos + i];
            if (kTimeShape[i] == '9' ? (c < '0' || c > '9') : c != kTimeShape[i])
                return false;
        }
        return true;
    }

    static LoopbackServer* s_server;
    TempHome home;
};

LoopbackServer* CheckList::s_server = nullptr;

TEST_F(CheckList, TextShowsTheListViewColumnsAligned) {
    const CommandOutcome outcome = RunCheck({"--list", ListFrom("three_verdicts.xml").string()});
    EXPECT_EQ(outcome.exitStatus, 1);
    std::istringstream lines(outcome.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << outcome.out;
    const std::size_t statusColumn = rows[0].find("Status");
    const std::vector<std::string> statuses = {"OK", "No Follow", "Not Found"};
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].find(statuses[i - 1]), statusColumn) << rows[i];
    EXPECT_EQ(ColumnsMarked(Normalised(outcome.out)),
              "#|Site|Link|Status|Last check\n"
              "1|BASE/ok|mysite.example|OK|TIME\n"
              "2|BASE/nofollow|mysite.example|No Follow|TIME\n"
              "3|BASE/missing?a=1&b=2|mysite.example|Not Found|TIME\n");
}

TEST_F(CheckList, CsvHasAHeaderAndOneRowPerEntryInListOrder) {
    const CommandOutcome outcome =
        RunCheck({"--list", ListFrom("three_verdicts.xml").string(), "--format", "csv"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(Normalised(outcome.out), "#,Site,Link,Status,Last check\n"
                                       "1,BASE/ok,mysite.example,OK,TIME\n"
                                       "2,BASE/nofollow,mysite.example,No Follow,TIME\n"
                                       "3,BASE/missing?a=1&b=2,mysite.example,Not Found,TIME\n");
}

TEST_F(CheckList, JsonIsAnArrayOfEntriesWithVerdictCodesAndTimes) {
    const std::int64_t before = std::time(nullptr);
    const CommandOutcome outcome =
        RunCheck({"--list", ListFrom("three_verdicts.xml").string(), "--format", "json"});
    const std::int64_t after = std::time(nullptr);
    EXPECT_EQ(outcome.exitStatus, 1);
    const nlohmann::json list = nlohmann::json::parse(outcome.out);
    ASSERT_EQ(list.size(), 3u);
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"/ok", "OK", 0}, {"/nofollow", "No Follow", 3}, {"/missing?a=1&b=2", "Not Found", 2}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& [path, status, code] = expected[i];
        EXPECT_EQ(list[i]["number"], i + 1);
        EXPECT_EQ(list[i]["site"], Base() + path);
        EXPECT_EQ(list[i]["link"], "mysite.example");
        EXPECT_EQ(list[i]["status"], status);
        EXPECT_EQ(list[i]["code"], code);
        EXPECT_GE(list[i]["checked"].get<std::int64_t>(), before);
        EXPECT_LE(list[i]["checked"].get<std::int64_t>(), after);
    }
}

struct ExitCase {
    const char* name;
    const char* fixture; // nullptr: a list file that does not exist
    std::vector<std::string> extraArgs;
    int exitStatus;
    const char* message; // in the error output; nullptr: no error output
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckListExit : public CheckList, public testing::WithParamInterface<ExitCase> {};

TEST_P(CheckListExit, ExitsWithTheStatusOfTheWholeList) {
    const ExitCase& c = GetParam();
    const fs::path list = c.fixture ? ListFrom(c.fixture) : home.root() / "nowhere.xml";
    const std::string before = c.fixture ? ReadBytes(list) : "";
    std::vector<std::string> args = {"--list", list.string()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());

    const CommandOutcome outcome = RunCheck(args);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    if (c.message) {
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        if (c.exitStatus == 2 && c.extraArgs.empty()) {
            EXPECT_NE(outcome.err.find(list.string()), std::string::npos) << outcome.err;
        }
    } else {
        EXPECT_EQ(outcome.err, "");
    }
    // The command only reads the list: the file stays as it was and nothing
    // is written beside it, not even for a file it cannot read.
    if (c.fixture) {
        EXPECT_EQ(ReadBytes(list), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root()), fs::directory_iterator()),
              c.fixture ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckListExit,
    testing::Values(
        ExitCase{"every_entry_ok", "all_ok.xml", {}, 0, nullptr},
        ExitCase{"one_entry_not_ok", "three_verdicts.xml", {}, 1, nullptr},
        ExitCase{"empty_list", "empty_list.xml", {}, 0, nullptr},
        ExitCase{"missing_file", nullptr, {}, 2, "does not exist"},
        ExitCase{"unparsable_file", "truncated_list.xml", {}, 2, "cannot read"},
        ExitCase{"foreign_root", "foreign_root.xml", {}, 2, "no Tessarins list"},
        ExitCase{
            "list_and_site", "all_ok.xml", {"--site", "http://a/", "--link", "a"}, 2, "excludes"},
        ExitCase{"unknown_format", "all_ok.xml", {"--format", "xml"}, 2, "xml"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_F(CheckList, ProgressGoesToTheErrorStreamOnlyWhenAsked) {
    const std::string list = ListFrom("all_ok.xml").string();
    const CommandOutcome quiet = RunCheck({"--list", list, "--format", "csv"}, false);
    const CommandOutcome shown = RunCheck({"--list", list, "--format", "csv"}, true);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(Normalised(shown.err), "[1/2] BASE/ok\n[2/2] BASE/ok\n");
    EXPECT_EQ(Normalised(shown.out), Normalised(quiet.out));
}

// The installed command, without --list, checks the user's own list file.
TEST_F(CheckList, WithoutOptionsTheProgramChecksTheUsersListFile) {
    const fs::path folder = home.dataHome() / "Veltrane";
    fs::create_directories(folder);
    fs::copy_file(ListFrom("all_ok.xml"), folder / kListFileName);
    const CommandOutcome run = RunProcess({VELTRANE_CHECK, "--format", "csv"},
                                          {{"XDG_DATA_HOME", home.dataHome().string()}});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Normalised(run.out), "#,Site,Link,Status,Last check\n"
                                   "1,BASE/ok,mysite.example,OK,TIME\n"
                                   "2,BASE/ok,mysite.example/,OK,TIME\n");
}

} // namespace

#include "tests/support/CommandRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListXml.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TmpfsMount.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kLinked = R"(<a href="http://mysite.example/">me</a>)";
const std::string kNoFollow = R"(<a rel="nofollow" href="http://mysite.example/">me</a>)";
const std::string kGone = R"(<a href="http://other.example/">them</a>)";
// kLinked and kNoFollow with another text, href or rel on the same anchor.
const std::string kRenamed = R"(<a href="http://mysite.example/">my <b>new</b> name</a>)";
const std::string kMoved = R"(<a href="https://mysite.example/">me</a>)";
const std::string kNoFollowUgc = R"(<a rel="nofollow ugc" href="http://mysite.example/">me</a>)";
// Served with status 503: the site is down for a while.
const std::string kOutage = "<p>down for maintenance</p>";

// Pages whose bodies a test changes between runs of the command, and the
// installed command run in a home of the test's own, so each test starts
// without a history and keeps it from one run to the next.
class CheckHistory : public testing::Test {
protected:
    CheckHistory() {
        m_server.server().Get(R"(/(\w+))",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  const std::lock_guard lock(m_mutex);
                                  const std::string name = request.matches[1].str();
                                  std::string body = m_pages[name];
                                  if (const auto once = m_once.find(name); once != m_once.end()) {
                                      body = once->second;
                                      m_once.erase(once);
                                  }
                                  if (body == kOutage)
                                      response.status = 503;
                                  response.set_content(body, "text/html");
                              });
        m_server.Start();
    }

    void SetPage(const std::string& name, const std::string& body) {
        const std::lock_guard lock(m_mutex);
        m_pages[name] = body;
    }
    // The next request for the page gets body, later ones the page again.
    void SetPageOnce(const std::string& name, const std::string& body) {
        const std::lock_guard lock(m_mutex);
        m_once[name] = body;
    }
    std::string Url(const std::string& name) const { return m_server.Url("/" + name); }

    // A list file with one entry per page name, for the link "mysite.example".
    std::string ListOf(const std::vector<std::string>& names) {
        std::vector<std::string> sites;
        for (const std::string& name : names)
            sites.push_back(Url(name));
        const fs::path path = home.root() / "list.xml";
        WriteBytes(path, ListXml(sites, "mysite.example"));
        return path.string();
    }

    CommandOutcome Run(std::vector<std::string> args) const {
        args.insert(args.begin(), VELTRANE_CHECK);
        return RunProcess(args, {{"XDG_DATA_HOME", home.dataHome().string()}});
    }

    fs::path DataFolder() const { return home.dataHome() / "Veltrane"; }

    // Output with the server's address and check times made constant.
    std::string Normalised(std::string text) const {
        const std::string base = m_server.Url("");
        for (std::size_t pos = 0; (pos = text.find(base, pos)) != std::string::npos;)
            text.replace(pos, base.size(), "BASE");
        for (std::size_t pos = 0; pos + 20 <= text.size(); ++pos)
            if (IsTimeAt(text, pos))
                text.replace(pos, 20, "TIME");
        static const std::regex kSeconds(R"( in \d+\.\d\d s)");
        return std::regex_replace(text, kSeconds, " in S s");
    }

    TempHome home;

private:
    static bool IsTimeAt(const std::string& text, std::size_t pos) {
        static constexpr std::string_view kShape = "9999-99-99  99:99:99";
        for (std::size_t i = 0; i < kShape.size(); ++i) {
            const char c = text[pos + i];
            if (kShape[i] == '9' ? (c < '0' || c > '9') : c != kShape[i])
                return false;
        }
        return true;
    }

    std::mutex m_mutex;
    std::map<std::string, std::string> m_pages;
    std::map<std::string, std::string> m_once;
    LoopbackServer m_server;
};

TEST_F(CheckHistory, ChangesReportsOnlyWhatChangedSinceTheLastRun) {
    SetPage("a", kLinked);
    SetPage("b", kLinked);
    const std::string list = ListOf({"a", "b"});

    const CommandOutcome first = Run({"--list", list, "--changes", "--format", "csv"});
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(Normalised(first.out), "#,Site,Link,Status,Last check,Before,Recorded\n"
                                     "1,BASE/a,mysite.example,OK,TIME,,\n"
                                     "2,BASE/b,mysite.example,OK,TIME,,\n");

    SetPage("b", kGone);
    const CommandOutcome second = Run({"--list", list, "--changes", "--format", "csv"});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(Normalised(second.out), "#,Site,Link,Status,Last check,Before,Recorded\n"
                                      "2,BASE/b,mysite.example,Not Found,TIME,OK,TIME\n");

    const CommandOutcome third = Run({"--list", list, "--changes", "--format", "csv"});
    EXPECT_EQ(third.exitStatus, 0);
    EXPECT_EQ(third.out, "");
    EXPECT_EQ(first.err + second.err + third.err, "");
}

// The verdict before and after, and what --changes makes of it.
struct ChangeCase {
    const char* name;
    std::string before; // empty: the entry was never checked
    std::string after;
    int exitStatus;
    bool printed;
};

class CheckHistoryChange : public CheckHistory, public testing::WithParamInterface<ChangeCase> {};

TEST_P(CheckHistoryChange, ExitsWithOneOnlyWhenALinkWasLost) {
    const ChangeCase& c = GetParam();
    const std::string list = ListOf({"page"});
    if (!c.before.empty()) {
        SetPage("page", c.before);
        ASSERT_NE(Run({"--list", list}).exitStatus, 2);
    }
    SetPage("page", c.after);
    const CommandOutcome outcome = Run({"--list", list, "--changes"});
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.out.empty(), !c.printed) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, CheckHistoryChange,
    testing::Values(ChangeCase{"ok_to_not_found", kLinked, kGone, 1, true},
                    ChangeCase{"ok_to_nofollow", kLinked, kNoFollow, 1, true},
                    ChangeCase{"not_found_to_ok", kGone, kLinked, 0, true},
                    ChangeCase{"not_found_to_nofollow", kGone, kNoFollow, 0, true},
                    ChangeCase{"ok_unchanged", kLinked, kLinked, 0, false},
                    ChangeCase{"not_found_unchanged", kGone, kGone, 0, false},
                    ChangeCase{"first_check_not_found", "", kGone, 0, true},
                    ChangeCase{"ok_to_outage_is_no_loss", kLinked, kOutage, 0, true},
                    ChangeCase{"outage_to_ok", kOutage, kLinked, 0, true},
                    // The same verdict from another anchor: news, but no loss.
                    ChangeCase{"ok_anchor_text_changed", kLinked, kRenamed, 0, true},
                    ChangeCase{"ok_anchor_href_changed", kLinked, kMoved, 0, true},
                    ChangeCase{"nofollow_rel_changed", kNoFollow, kNoFollowUgc, 0, true},
                    ChangeCase{"ok_anchor_moved_down_the_page", kLinked,
                               "<a href=\"/\">home</a>" + kLinked, 0, false}),
    [](const testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

// Errors between are passed over: a link gone after an outage is lost, and
// lost only once.
TEST_F(CheckHistory, LinkGoneAfterAnOutageIsLost) {
    const std::string list = ListOf({"page"});
    const auto changes = [&] { return Run({"--list", list, "--changes", "--format", "csv"}); };
    SetPage("page", kLinked);
    ASSERT_EQ(changes().exitStatus, 0);
    SetPage("page", kOutage);
    const CommandOutcome outage = changes();
    EXPECT_EQ(outage.exitStatus, 0);
    EXPECT_NE(Normalised(outage.out).find(",HTTP Error,TIME,OK,TIME"), std::string::npos)
        << outage.out;
    SetPage("page", kGone);
    EXPECT_EQ(changes().exitStatus, 1);
    SetPage("page", kOutage);
    EXPECT_EQ(changes().exitStatus, 0);
    SetPage("page", kGone);
    EXPECT_EQ(changes().exitStatus, 0) << "the loss was told already";
}

// A page served once without its link is looked at again before a loss is
// recorded; the second look is what counts.
TEST_F(CheckHistory, GlitchIsNoLoss) {
    const std::string list = ListOf({"page"});
    SetPage("page", kLinked);
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
    SetPageOnce("page", "");
    const CommandOutcome again = Run({"--list", list, "--changes"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.out, "");
    const nlohmann::json last =
        nlohmann::json::parse(Run({"--history", "--format", "json"}).out).at(0);
    EXPECT_EQ(last["status"], "OK");
    EXPECT_NE(std::string(last["evidence"]).find(", 2 fetches"), std::string::npos) << last;
}

TEST_F(CheckHistory, ChangesInTextAndJsonNameThePreviousVerdictAndItsTime) {
    SetPage("a", kLinked);
    SetPage("b", kLinked);
    const std::string list = ListOf({"a", "b"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
    const CommandOutcome recorded = Run({"--history", "--format", "json"});
    const std::int64_t before = nlohmann::json::parse(recorded.out).at(0).at("checked");

    SetPage("a", kNoFollow);
    const CommandOutcome text = Run({"--list", list, "--changes"});
    std::istringstream lines(text.out);
    std::string header;
    std::string row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(row.substr(header.find("Before"), 4), "OK  ") << header << '\n' << row;
    EXPECT_EQ(row.find("No Follow"), header.find("Status")) << header << '\n' << row;
    EXPECT_EQ(text.out.find(Url("b")), std::string::npos);

    const CommandOutcome json = Run({"--list", list, "--changes", "--format", "json"});
    EXPECT_EQ(json.out, "[]\n") << "No Follow again is no change";
    SetPage("a", kLinked);
    const nlohmann::json changes =
        nlohmann::json::parse(Run({"--list", list, "--changes", "--format", "json"}).out);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]["number"], 1);
    EXPECT_EQ(changes[0]["status"], "OK");
    EXPECT_EQ(changes[0]["previous"]["status"], "No Follow");
    EXPECT_EQ(changes[0]["previous"]["code"], 3);
    EXPECT_GE(changes[0]["previous"]["checked"].get<std::int64_t>(), before);
}

// What --changes prints when nothing changed: nothing where a person or a
// cron job reads it, a document where a program does.
TEST_F(CheckHistory, NoChangeIsNothingInTextAndAnEmptyArrayInJson) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
    for (const auto& [format, expected] : std::vector<std::pair<std::string, std::string>>{
             {"text", ""}, {"csv", ""}, {"json", "[]\n"}, {"jsonl", ""}}) {
        const CommandOutcome outcome = Run({"--list", list, "--changes", "--format", format});
        EXPECT_EQ(outcome.out, expected) << format;
        EXPECT_EQ(outcome.exitStatus, 0) << format;
    }
    const CommandOutcome single =
        Run({"--site", Url("a"), "--link", "mysite.example", "--changes", "--format", "json"});
    EXPECT_EQ(single.out, "null\n");
}

TEST_F(CheckHistory, ChangesExplainPutsTheEvidenceUnderEachChange) {
    SetPage("a", kLinked);
    SetPage("b", kLinked);
    const std::string list = ListOf({"a", "b"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
    SetPage("a", kGone);
    SetPage("b", kNoFollow);
    const CommandOutcome outcome = Run({"--list", list, "--changes", "--explain"});
    EXPECT_EQ(outcome.exitStatus, 1);
    std::vector<std::string> lines;
    std::istringstream text(outcome.out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << outcome.out;
    EXPECT_EQ(lines[1].substr(0, 2), "1 ");
    EXPECT_EQ(lines[2].substr(0, 12), "  HTTP 200, ") << lines[2];
    EXPECT_NE(lines[2].find("no anchor to mysite.example"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].substr(0, 2), "2 ");
    EXPECT_NE(lines[4].find("anchor 1 http://mysite.example/ \"me\" rel=\"nofollow\""),
              std::string::npos)
        << lines[4];

    SetPage("a", kLinked);
    const CommandOutcome single =
        Run({"--site", Url("a"), "--link", "mysite.example", "--changes", "--explain"});
    EXPECT_EQ(Normalised(single.out).substr(0, 44), "OK (before: Not Found, recorded TIME)\n  HTTP")
        << single.out;
}

// A change of the anchor alone names the anchor before, in JSON and under
// --explain, and the history keeps each check's anchor.
TEST_F(CheckHistory, AnAnchorChangeShowsTheAnchorBefore) {
    SetPage("a", kLinked);
    SetPage("b", kLinked);
    const std::string list = ListOf({"a", "b"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);

    SetPage("a", kRenamed);
    const CommandOutcome json = Run({"--list", list, "--changes", "--format", "json"});
    EXPECT_EQ(json.exitStatus, 0);
    const nlohmann::json changes = nlohmann::json::parse(json.out);
    ASSERT_EQ(changes.size(), 1u) << json.out;
    EXPECT_EQ(changes[0]["site"], Url("a"));
    EXPECT_EQ(changes[0]["status"], "OK");
    EXPECT_EQ(changes[0]["anchorChanged"], true);
    EXPECT_EQ(changes[0]["evidence"]["anchor"]["text"], "my new name");
    EXPECT_EQ(changes[0]["previous"]["status"], "OK");
    EXPECT_EQ(changes[0]["previous"]["anchor"]["text"], "me");
    EXPECT_EQ(changes[0]["previous"]["anchor"]["href"], "http://mysite.example/");

    SetPage("a", kLinked);
    const CommandOutcome text = Run({"--list", list, "--changes", "--explain"});
    EXPECT_EQ(text.exitStatus, 0);
    const std::string normalised = Normalised(text.out);
    EXPECT_NE(normalised.find("\n  HTTP 200, 39 B in S s, anchor 1 http://mysite.example/ \"me\"\n"
                              "  before: anchor 1 http://mysite.example/ \"my new name\"\n"),
              std::string::npos)
        << normalised;
    EXPECT_EQ(normalised.find("BASE/b"), std::string::npos) << normalised;

    const nlohmann::json history =
        nlohmann::json::parse(Run({"--history", "--format", "json"}).out);
    ASSERT_EQ(history.size(), 6u);
    EXPECT_EQ(history[0]["anchor"]["text"], "me");
    EXPECT_EQ(history[2]["anchor"]["text"], "my new name");
    EXPECT_EQ(history[2]["anchor"]["number"], 1);
}

// The checks of one run are listed as the list reads, as the run printed
// them, newest run first.
TEST_F(CheckHistory, HistoryListsTheChecksOfARunInListOrder) {
    SetPage("a", kLinked);
    SetPage("b", kGone);
    SetPage("c", kNoFollow);
    ASSERT_EQ(Run({"--list", ListOf({"a", "b", "c"})}).exitStatus, 1);
    ASSERT_EQ(Run({"--list", ListOf({"c", "a"})}).exitStatus, 1);
    const CommandOutcome all = Run({"--history", "--format", "csv"});
    std::vector<std::string> sites;
    std::istringstream lines(all.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        sites.push_back(Normalised(line).substr(5, 6));
    EXPECT_EQ(sites, (std::vector<std::string>{"BASE/c", "BASE/a", "BASE/a", "BASE/b", "BASE/c"}))
        << all.out;
}

TEST_F(CheckHistory, ASingleCheckReportsItsChange) {
    SetPage("a", kLinked);
    const std::vector<std::string> check = {"--site", Url("a"), "--link", "mysite.example",
                                            "--changes"};
    const CommandOutcome first = Run(check);
    EXPECT_EQ(first.out, "OK (first check)\n");
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(Run(check).out, "");

    SetPage("a", kGone);
    const CommandOutcome lost = Run(check);
    EXPECT_EQ(Normalised(lost.out), "Not Found (before: OK, recorded TIME)\n");
    EXPECT_EQ(lost.exitStatus, 1);

    SetPage("a", kLinked);
    std::vector<std::string> json = check;
    json.insert(json.end(), {"--format", "json"});
    const nlohmann::json back = nlohmann::json::parse(Run(json).out);
    EXPECT_EQ(back["status"], "OK");
    EXPECT_EQ(back["previous"]["status"], "Not Found");
}

TEST_F(CheckHistory, HistoryListsTheChecksNewestFirstAndNoHistoryRecordsNone) {
    SetPage("a", kLinked);
    SetPage("b", kGone);
    ASSERT_EQ(Run({"--site", Url("a"), "--link", "mysite.example"}).exitStatus, 0);
    ASSERT_EQ(Run({"--site", Url("b"), "--link", "mysite.example"}).exitStatus, 1);
    SetPage("a", kNoFollow);
    ASSERT_EQ(Run({"--site", Url("a"), "--link", "mysite.example"}).exitStatus, 1);
    ASSERT_EQ(Run({"--site", Url("a"), "--link", "mysite.example", "--no-history"}).exitStatus, 1);
    ASSERT_EQ(Run({"--list", ListOf({"a"}), "--no-history"}).exitStatus, 1);

    const CommandOutcome all = Run({"--history", "--format", "csv"});
    EXPECT_EQ(all.exitStatus, 0);
    // The No Follow lost the link that the OK before it showed: the page was
    // fetched twice before it was recorded.
    EXPECT_EQ(
        Normalised(all.out),
        "Checked,Site,Link,Status,HTTP,Transfer,Evidence\n"
        "TIME,BASE/a,mysite.example,No Follow,200,complete,\"HTTP 200, 54 B in S s, anchor 1 "
        "http://mysite.example/ \"\"me\"\" rel=\"\"nofollow\"\", 2 fetches\"\n"
        "TIME,BASE/b,mysite.example,Not Found,200,complete,\"HTTP 200, 40 B in S s, no anchor "
        "to mysite.example\"\n"
        "TIME,BASE/a,mysite.example,OK,200,complete,\"HTTP 200, 39 B in S s, anchor 1 "
        "http://mysite.example/ \"\"me\"\"\"\n");
    const nlohmann::json one =
        nlohmann::json::parse(Run({"--history", "--site", Url("a"), "--format", "json"}).out);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0]["status"], "No Follow");
    EXPECT_EQ(one[1]["status"], "OK");
    EXPECT_EQ(one[1]["http"], 200);
    EXPECT_EQ(one[1]["transfer"], "complete");
    EXPECT_EQ(Normalised(one[0]["evidence"]),
              "HTTP 200, 54 B in S s, anchor 1 http://mysite.example/ \"me\" rel=\"nofollow\", "
              "2 fetches");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class CheckHistoryUsage : public CheckHistory, public testing::WithParamInterface<UsageCase> {};

TEST_P(CheckHistoryUsage, FailsWithStatusTwoAndRecordsNothing) {
    const CommandOutcome outcome = Run(GetParam().args);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_FALSE(outcome.err.empty());
    EXPECT_FALSE(fs::exists(DataFolder() / "history.sqlite"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, CheckHistoryUsage,
    testing::Values(UsageCase{"changes_without_history", {"--changes", "--no-history"}},
                    UsageCase{"history_with_link", {"--history", "--site", "a", "--link", "b"}},
                    UsageCase{"history_with_list", {"--history", "--list", "x.xml"}},
                    UsageCase{"history_and_changes", {"--history", "--changes"}},
                    UsageCase{"missing_list", {"--changes", "--list", "/nonexistent.xml"}}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

TEST_F(CheckHistory, DamagedHistoryIsMovedAsideWithOneWarning) {
    SetPage("a", kLinked);
    fs::create_directories(DataFolder());
    WriteBytes(DataFolder() / "history.sqlite", "not a database at all\n");

    const CommandOutcome damaged = Run({"--list", ListOf({"a"}), "--format", "csv"});
    EXPECT_EQ(damaged.exitStatus, 0);
    const std::string checked = "#,Site,Link,Status,Last check,HTTP,Evidence\n"
                                "1,BASE/a,mysite.example,OK,TIME,200,";
    EXPECT_EQ(Normalised(damaged.out).substr(0, checked.size()), checked);
    EXPECT_EQ(std::count(damaged.err.begin(), damaged.err.end(), '\n'), 1) << damaged.err;
    EXPECT_NE(damaged.err.find("history.corrupt-1.sqlite"), std::string::npos) << damaged.err;
    EXPECT_EQ(ReadBytes(DataFolder() / "history.corrupt-1.sqlite"), "not a database at all\n");

    const CommandOutcome after = Run({"--history", "--format", "json"});
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(nlohmann::json::parse(after.out).size(), 1u);
}

TEST_F(CheckHistory, ReadOnlyDataFolderChecksWithOneWarning) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    TmpfsMount disk(DataFolder(), 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.MakeReadOnly());

    for (const bool changes : {false, true}) {
        std::vector<std::string> args = {"--list", list, "--format", "csv"};
        if (changes)
            args.push_back("--changes");
        const CommandOutcome outcome = Run(args);
        EXPECT_EQ(outcome.exitStatus, 0) << changes;
        EXPECT_NE(Normalised(outcome.out).find("1,BASE/a,mysite.example,OK,TIME"),
                  std::string::npos)
            << outcome.out;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find("warning"), std::string::npos) << outcome.err;
    }
}

// A cron job and another run recording into one history at the same time.
TEST_F(CheckHistory, TwoCommandsRecordAtOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("page" + std::to_string(i));
        SetPage(names.back(), kLinked);
    }
    const std::string list = ListOf(names);
    CommandOutcome outcomes[2];
    std::thread other([&] { outcomes[0] = Run({"--list", list}); });
    outcomes[1] = Run({"--list", list});
    other.join();
    for (const CommandOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.err, "");
    }
    const nlohmann::json checks = nlohmann::json::parse(Run({"--history", "--format", "json"}).out);
    EXPECT_EQ(checks.size(), 80u);
}

// The command with its standard output on a full device.
CommandOutcome RunIntoFullDevice(std::vector<std::string> args, const std::string& dataHome) {
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", VELTRANE_CHECK});
    return RunProcess(args, {{"XDG_DATA_HOME", dataHome}});
}

// Every form of output used to exit 0 on a full disk, as if written.
TEST_F(CheckHistory, OutputToAFullDeviceFails) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    const std::vector<std::vector<std::string>> commands = {
        {"--site", Url("a"), "--link", "mysite.example"},
        {"--site", Url("a"), "--link", "mysite.example", "--format", "json"},
        {"--list", list},
        {"--list", list, "--format", "csv"},
        {"--list", list, "--format", "json"},
        {"--history"},
        {"--export", "--list", list},
    };
    for (const std::vector<std::string>& command : commands) {
        const CommandOutcome outcome = RunIntoFullDevice(command, home.dataHome().string());
        EXPECT_EQ(outcome.exitStatus, 2) << command[0] << ' ' << command.back();
        EXPECT_NE(outcome.err.find("cannot write"), std::string::npos) << outcome.err;
    }
}

// Changes are recorded only once shown: the ones the user never saw are
// shown by the next run.
TEST_F(CheckHistory, ChangesNotWrittenAreNotRecorded) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    for (const std::vector<std::string>& changes :
         {std::vector<std::string>{"--list", list, "--changes"},
          {"--site", Url("a"), "--link", "mysite.example", "--changes"}}) {
        const CommandOutcome lost = RunIntoFullDevice(changes, home.dataHome().string());
        EXPECT_EQ(lost.exitStatus, 2) << lost.err;
        EXPECT_EQ(Run({"--history", "--format", "json"}).out, "[]\n");
    }
    const CommandOutcome shown = Run({"--list", list, "--changes"});
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_NE(shown.out.find("mysite.example"), std::string::npos) << shown.out;
    EXPECT_EQ(Run({"--list", list, "--changes"}).out, "") << "recorded once shown";
}

// A history that is there but cannot be read used to give an empty answer,
// every entry then a first check.
TEST_F(CheckHistory, UnreadableHistoryIsNoAnswer) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    fs::create_directories(DataFolder() / "history.sqlite");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--list", list, "--changes"},
          {"--site", Url("a"), "--link", "mysite.example", "--changes"},
          {"--history"}}) {
        const CommandOutcome outcome = Run(command);
        EXPECT_EQ(outcome.exitStatus, 2) << command[0];
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("cannot read the history"), std::string::npos) << outcome.err;
    }
    const CommandOutcome checked = Run({"--list", list});
    EXPECT_EQ(checked.exitStatus, 0);
    EXPECT_NE(checked.err.find("not recorded"), std::string::npos) << checked.err;
}

// Another program holds the history locked, as a writer of a database with
// a rollback journal does: --changes cannot tell what changed, so it says so
// and exits 2 instead of reporting every entry as checked for the first time.
TEST_F(CheckHistory, LockedHistoryIsNoAnswer) {
    for (const char* name : {"a", "b", "c"})
        SetPage(name, kLinked);
    const std::string list = ListOf({"a", "b", "c"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((DataFolder() / "history.sqlite").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const CommandOutcome outcome = Run({"--list", list, "--changes"});
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("cannot read the history"), std::string::npos) << outcome.err;
}

// Eight first runs at once all set up the new history: some used to lose
// their checks to "database is locked".
TEST_F(CheckHistory, FirstRunsAtOnceAllRecord) {
    SetPage("a", kLinked);
    std::vector<CommandOutcome> outcomes(8);
    std::vector<std::thread> runs;
    for (CommandOutcome& outcome : outcomes)
        runs.emplace_back([&] { outcome = Run({"--site", Url("a"), "--link", "mysite.example"}); });
    for (std::thread& run : runs)
        run.join();
    for (const CommandOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.err, "");
    }
    const nlohmann::json checks = nlohmann::json::parse(Run({"--history", "--format", "json"}).out);
    EXPECT_EQ(checks.size(), 8u);
}

} // namespace

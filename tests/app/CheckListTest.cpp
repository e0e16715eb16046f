#include "storage/DataFolder.h"
#include "tests/app/RunCheck.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListXml.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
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
        s_release = false;
        s_server = new LoopbackServer;
        s_server->Page("/ok", R"(<a href="http://mysite.example/">me</a>)");
        s_server->Page("/nofollow", R"(<a rel="nofollow" href="mysite.example">me</a>)");
        s_server->Page("/missing", R"(<a href="http://other.example/">them</a>)");
        // /delay/N answers the OK page after N milliseconds.
        s_server->server().Get(R"(/delay/(\d+))", [](const httplib::Request& request,
                                                     httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.matches[1])));
            response.set_content(R"(<a href="http://mysite.example/">me</a>)", "text/html");
        });
        // /hold sends nothing until the suite ends.
        s_server->server().Get("/hold", [](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 3000 && !s_release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_content(R"(<a href="http://mysite.example/">me</a>)", "text/html");
        });
        // One request per connection, so idle connections of many fetchers
        // never take up all of the server's threads.
        s_server->server().set_keep_alive_max_count(1);
        s_server->Start();
    }
    static void TearDownTestSuite() {
        s_release = true;
        delete s_server;
    }

    std::string Base() const { return s_server->Url(""); }

    // A list of the server's pages at paths (or of whole addresses, for
    // those that start with "http:"), all for the link "mysite.example".
    fs::path ListOf(const std::vector<std::string>& paths) {
        std::vector<std::string> sites;
        for (const std::string& path : paths)
            sites.push_back(path.starts_with("http:") ? path : Base() + path);
        const fs::path file = home.root() / "list.xml";
        WriteBytes(file, ListXml(sites, "mysite.example",
                                 "<Interval>12</Interval><Enabled>YES</Enabled>"));
        return file;
    }

    fs::path ListFrom(const char* fixture) {
        const fs::path path = home.root() / fixture;
        WriteBytes(path, Replace(ReadBytes(kFixtures / fixture), "@BASE@", Base()));
        return path;
    }

    // Output with the server's address, the check times (also JSON's) and
    // the time a check took (also in libcurl's words) made constant.
    std::string Normalised(const std::string& text) const {
        static const std::regex seconds(R"(\d+\.\d\d s\b)");
        std::string out = std::regex_replace(Replace(text, Base(), "BASE"), seconds, "SECONDS");
        for (std::size_t pos = 0; pos + kTimeShape.size() <= out.size(); ++pos)
            if (IsTimeAt(out, pos))
                out.replace(pos, kTimeShape.size(), "TIME");
        out = std::regex_replace(out, std::regex(R"("seconds":[-+.e\d]+)"), R"("seconds":SECONDS)");
        // libcurl's reason for a failed connection names the time it took.
        out = std::regex_replace(out, std::regex(R"(after \d+ ms)"), "after N ms");
        return std::regex_replace(out, std::regex(R"("checked":\d+)"), R"("checked":TIME)");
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
    static std::atomic<bool> s_release;
    TempHome home;
};

LoopbackServer* CheckList::s_server = nullptr;
std::atomic<bool> CheckList::s_release{false};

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
    EXPECT_EQ(
        Normalised(outcome.out),
        "#,Site,Link,Status,Last check,HTTP,Evidence\n"
        "1,BASE/ok,mysite.example,OK,TIME,200,"
        "\"HTTP 200, 39 B in SECONDS, anchor 1 http://mysite.example/ \"\"me\"\"\"\n"
        "2,BASE/nofollow,mysite.example,No Follow,TIME,200,"
        "\"HTTP 200, 46 B in SECONDS, anchor 1 mysite.example \"\"me\"\" rel=\"\"nofollow\"\"\"\n"
        "3,BASE/missing?a=1&b=2,mysite.example,Not Found,TIME,200,"
        "\"HTTP 200, 40 B in SECONDS, no anchor to mysite.example\"\n");
}

TEST_F(CheckList, ExplainPutsTheEvidenceUnderEachRow) {
    const CommandOutcome outcome =
        RunCheck({"--list", ListFrom("three_verdicts.xml").string(), "--explain"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(ColumnsMarked(Normalised(outcome.out)),
              "#|Site|Link|Status|Last check\n"
              "1|BASE/ok|mysite.example|OK|TIME\n"
              "|HTTP 200, 39 B in SECONDS, anchor 1 http://mysite.example/ \"me\"\n"
              "2|BASE/nofollow|mysite.example|No Follow|TIME\n"
              "|HTTP 200, 46 B in SECONDS, anchor 1 mysite.example \"me\" rel=\"nofollow\"\n"
              "3|BASE/missing?a=1&b=2|mysite.example|Not Found|TIME\n"
              "|HTTP 200, 40 B in SECONDS, no anchor to mysite.example\n");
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
        EXPECT_EQ(list[i]["evidence"]["httpStatus"], 200);
    }
    EXPECT_EQ(list[0]["evidence"]["anchor"]["href"], "http://mysite.example/");
    EXPECT_EQ(list[1]["evidence"]["anchor"]["rel"], "nofollow");
    EXPECT_TRUE(list[2]["evidence"]["anchor"].is_null());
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
        ExitCase{"unknown_format", "all_ok.xml", {"--format", "xml"}, 2, "xml"},
        ExitCase{"no_jobs", "all_ok.xml", {"--jobs", "0"}, 2, "--jobs"},
        ExitCase{"no_requests_per_host", "all_ok.xml", {"--per-host", "0"}, 2, "--per-host"},
        ExitCase{"one_job", "all_ok.xml", {"--jobs", "1"}, 0, nullptr},
        ExitCase{"one_job_not_ok", "three_verdicts.xml", {"--jobs", "1"}, 1, nullptr}),
    [](const testing::TestParamInfo<ExitCase>& row) { return std::string(row.param.name); });

TEST_F(CheckList, ProgressGoesToTheErrorStreamOnlyWhenAsked) {
    const std::string list = ListFrom("all_ok.xml").string();
    const CommandOutcome quiet = RunCheck({"--list", list, "--format", "csv"}, false);
    const CommandOutcome shown = RunCheck({"--list", list, "--format", "csv"}, true);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(Normalised(shown.err), "[1/2] BASE/ok\n[2/2] BASE/ok\n");
    EXPECT_EQ(Normalised(shown.out), Normalised(quiet.out));
}

// The row numbers of a printed list, in the order printed.
std::vector<int> NumbersPrinted(const std::string& format, const std::string& out) {
    std::vector<int> numbers;
    if (format == "json") {
        for (const auto& object : nlohmann::json::parse(out))
            numbers.push_back(object["number"]);
        return numbers;
    }
    std::istringstream lines(out);
    std::string line;
    if (format == "jsonl") {
        // Each line a whole object: one cut short would not parse.
        while (std::getline(lines, line))
            numbers.push_back(nlohmann::json::parse(line)["number"]);
        return numbers;
    }
    std::getline(lines, line); // the header
    while (std::getline(lines, line))
        numbers.push_back(std::stoi(line));
    return numbers;
}

class CheckListFormats : public CheckList, public testing::WithParamInterface<std::string> {};

// Later entries answer sooner, so many at a time the checks end out of
// order; the output must still be the one-at-a-time output, row for row.
TEST_P(CheckListFormats, ManyAtATimePrintTheOutputOfOneAtATime) {
    const std::string list = ListOf({"/delay/400", "/missing", "/delay/300", "/nofollow",
                                     "/delay/150", "/ok", "/delay/0", "http://127.0.0.1:1/refused"})
                                 .string();
    const CommandOutcome one = RunCheck({"--list", list, "--format", GetParam(), "--jobs", "1"});
    const CommandOutcome many =
        RunCheck({"--list", list, "--format", GetParam(), "--jobs", "16", "--per-host", "8"});
    EXPECT_EQ(many.exitStatus, 1);
    EXPECT_EQ(many.exitStatus, one.exitStatus);
    EXPECT_EQ(Normalised(many.out), Normalised(one.out));
    EXPECT_EQ(NumbersPrinted(GetParam(), many.out), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

struct Child {
    pid_t pid;
    int out; // the read end of its standard output
};

// Runs the installed command with args, its output into a pipe.
Child StartCheckCommand(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(VELTRANE_CHECK)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

// Reads into out until it holds text or the output ends; false if neither
// happens within a generous limit.
bool ReadUntil(int fd, std::string& out, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.empty() || out.find(text) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&ready, 1, 100) < 0)
            return false;
        if (ready.revents == 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return text.empty();
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Ctrl+C while an entry's page never comes: the transfer is aborted, the
// entries that finished are printed in a complete document, the one that
// did not is left out, and the exit status is that of an interrupt.
TEST_P(CheckListFormats, CtrlCPrintsWhatFinishedAndExits130) {
    const std::string list = ListOf({"/ok", "/nofollow", "/hold", "/ok", "/missing"}).string();
    const Child child = StartCheckCommand({"--list", list, "--format", GetParam()});
    ASSERT_GT(child.pid, 0);
    std::string out;
    ASSERT_TRUE(ReadUntil(child.out, out, Base() + "/nofollow")) << out;
    ::kill(child.pid, SIGINT);
    EXPECT_TRUE(ReadUntil(child.out, out, "")) << out;
    ::close(child.out);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);

    EXPECT_EQ(out.find("/hold"), std::string::npos) << out;
    const std::vector<int> numbers = NumbersPrinted(GetParam(), out);
    ASSERT_GE(numbers.size(), 2u) << out;
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_TRUE(std::ranges::is_sorted(numbers)) << out;
}

INSTANTIATE_TEST_SUITE_P(Formats, CheckListFormats, testing::Values("text", "csv", "json", "jsonl"),
                         [](const auto& row) { return row.param; });

// The installed command, without --list, checks the user's own list file.
TEST_F(CheckList, WithoutOptionsTheProgramChecksTheUsersListFile) {
    const fs::path folder = home.dataHome() / "Veltrane";
    fs::create_directories(folder);
    fs::copy_file(ListFrom("all_ok.xml"), folder / kListFileName);
    const CommandOutcome run = RunProcess({VELTRANE_CHECK, "--format", "csv"},
                                          {{"XDG_DATA_HOME", home.dataHome().string()}});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Normalised(run.out),
              "#,Site,Link,Status,Last check,HTTP,Evidence\n"
              "1,BASE/ok,mysite.example,OK,TIME,200,"
              "\"HTTP 200, 39 B in SECONDS, anchor 1 http://mysite.example/ \"\"me\"\"\"\n"
              "2,BASE/ok,mysite.example/,OK,TIME,200,"
              "\"HTTP 200, 39 B in SECONDS, anchor 1 http://mysite.example/ \"\"me\"\"\"\n");
}

} // namespace

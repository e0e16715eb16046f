#include "engine/PageRenderer.h"
#include "tests/support/BrowserProcesses.h"
#include "tests/support/CommandRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListXml.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NeverLoadingPage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The link is only in what the script writes.
constexpr char kScriptAddsLink[] = R"(<html><body><p>partners</p><script>
const a = document.createElement('a');
a.href = 'https://mysite.example/';
document.body.appendChild(a);
</script></body></html>)";
constexpr char kScriptWithoutLink[] =
    R"(<html><body><script>document.title = 'busy';</script></body></html>)";
constexpr char kPlainWithoutLink[] =
    R"(<html><body><a href="https://other.example/">x</a></body></html>)";
constexpr char kPlainWithLink[] =
    R"(<html><body><a href="https://mysite.example/">me</a></body></html>)";
class RenderCommand : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        s_server->Page("/script-adds-link", kScriptAddsLink);
        s_server->Page("/script-without-link", kScriptWithoutLink);
        s_server->Page("/plain-without-link", kPlainWithoutLink);
        s_server->Page("/plain-with-link", kPlainWithLink);
        s_neverLoads = new NeverLoadingPage(*s_server, "/never");
        s_server->Start();
    }
    static void TearDownTestSuite() {
        s_neverLoads->Release();
        delete s_neverLoads;
        delete s_server;
    }
    void SetUp() override {
        if (CPageRenderer::FindBrowser("").empty())
            GTEST_SKIP() << "no chromium-headless-shell or chromium on PATH";
    }

    fs::path ListOf(const std::vector<std::string>& paths) {
        std::vector<std::string> sites;
        for (const std::string& path : paths)
            sites.push_back(s_server->Url(path));
        const fs::path file = home.root() / "list.xml";
        WriteBytes(file, ListXml(sites, "https://mysite.example/",
                                 "<Interval>12</Interval><Enabled>YES</Enabled>"));
        return file;
    }

    CommandOutcome Check(std::vector<std::string> args) {
        args.insert(args.begin(), VELTRANE_CHECK);
        args.insert(args.end(), {"--format", "json", "--no-history"});
        return RunProcess(args, {{"XDG_DATA_HOME", home.dataHome().string()},
                                 {"VELTRANE_RENDER_NO_SANDBOX", "1"}});
    }

    // Starts veltrane-check with args after its name, its output thrown
    // away, and temp as its temporary folder when given.
    pid_t StartCheck(std::vector<std::string> args, const std::string& temp = "") {
        args.insert(args.begin(), VELTRANE_CHECK);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("VELTRANE_RENDER_NO_SANDBOX", "1", 1);
            ::setenv("XDG_DATA_HOME", home.dataHome().c_str(), 1);
            if (!temp.empty())
                ::setenv("TMPDIR", temp.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    static LoopbackServer* s_server;
    static NeverLoadingPage* s_neverLoads;
    TempHome home;
};

LoopbackServer* RenderCommand::s_server = nullptr;
NeverLoadingPage* RenderCommand::s_neverLoads = nullptr;

struct Verdict {
    std::string status;
    bool rendered;
    std::string renderError;

    bool operator==(const Verdict&) const = default;
};

void PrintTo(const Verdict& v, std::ostream* out) {
    *out << v.status << (v.rendered ? ", rendered" : "") << " " << v.renderError;
}

Verdict VerdictOf(const nlohmann::json& entry) {
    const nlohmann::json& evidence = entry.at("evidence");
    return {entry.at("status"), evidence.at("rendered"), evidence.at("renderError")};
}

// Under auto, only the pages whose raw bytes lack the link and that have a
// script are rendered; the rendered document is judged by the same rule.
TEST_F(RenderCommand, AutoRendersOnlyScriptPagesThatLackTheLink) {
    const CommandOutcome run = Check({"--list", ListOf({"/script-adds-link", "/script-without-link",
                                                        "/plain-without-link", "/plain-with-link"})
                                                    .string()});
    const nlohmann::json list = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(list.is_array() && list.size() == 4) << run.out << run.err;
    EXPECT_EQ(VerdictOf(list[0]), (Verdict{"OK", true, ""}));
    EXPECT_EQ(VerdictOf(list[1]), (Verdict{"Not Found", true, ""}));
    EXPECT_EQ(VerdictOf(list[2]), (Verdict{"Not Found", false, ""}));
    EXPECT_EQ(VerdictOf(list[3]), (Verdict{"OK", false, ""}));
}

TEST_F(RenderCommand, TheRenderOptionAndAMissingBrowser) {
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::string> options;
        Verdict verdict;
    };
    const Case cases[] = {
        {"never keeps the raw verdict",
         "/script-adds-link",
         {"--render", "never"},
         {"Not Found", false, ""}},
        {"always renders a page that needs none",
         "/plain-with-link",
         {"--render", "always"},
         {"OK", true, ""}},
        {"no browser keeps the raw verdict",
         "/script-adds-link",
         {"--browser", "/nonexistent/chromium"},
         {"Not Found", false, "no browser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--site", s_server->Url(c.page), "--link",
                                         "https://mysite.example/"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandOutcome run = Check(args);
        const nlohmann::json entry = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << run.out << run.err;
        EXPECT_EQ(VerdictOf(entry), c.verdict);
    }
}

// The text output, the --explain line and the history say it was rendered.
TEST_F(RenderCommand, ExplainAndHistorySayRendered) {
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"XDG_DATA_HOME", home.dataHome().string()}, {"VELTRANE_RENDER_NO_SANDBOX", "1"}};
    const CommandOutcome run =
        RunProcess({VELTRANE_CHECK, "--site", s_server->Url("/script-adds-link"), "--link",
                    "https://mysite.example/", "--explain"},
                   environment);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find(", rendered\n"), std::string::npos) << run.out;
    const CommandOutcome history =
        RunProcess({VELTRANE_CHECK, "--history", "--format", "json"}, environment);
    const nlohmann::json checks = nlohmann::json::parse(history.out, nullptr, false);
    ASSERT_TRUE(checks.is_array() && checks.size() == 1) << history.out << history.err;
    EXPECT_EQ(checks[0].at("rendered"), true);
}

// Ctrl+C while the browser loads a page that never finishes: the command
// ends as interrupted and no process of the browser's group is left.
TEST_F(RenderCommand, CtrlCDuringARenderLeavesNoBrowserProcess) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "--site" : "--list");
        std::vector<std::string> args = {"--no-history"};
        if (single)
            args.insert(args.end(),
                        {"--site", s_server->Url("/never"), "--link", "https://mysite.example/"});
        else
            args.insert(args.end(), {"--list", ListOf({"/never"}).string()});
        const pid_t pid = StartCheck(args);
        ASSERT_GT(pid, 0);
        const pid_t group = AwaitBrowserGroup(pid, 20s);
        ::kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_GT(group, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_EQ(MembersOfGroup(group), 0);
    }
}

// The signals a service manager, kill or a closed terminal send end a
// render as Ctrl+C does: the browser's group is gone, its profile folder
// removed, and the exit status says which signal ended the command.
TEST_F(RenderCommand, TermAndHangUpDuringARenderLeaveNothingBehind) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const fs::path temp = home.root() / ("temp-" + std::to_string(signal));
        fs::create_directories(temp);
        const pid_t pid = StartCheck({"--no-history", "--render", "always", "--site",
                                      s_server->Url("/never"), "--link", "https://mysite.example/"},
                                     temp.string());
        ASSERT_GT(pid, 0);
        const pid_t group = AwaitBrowserGroup(pid, 20s);
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_GT(group, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(MembersOfGroup(group), 0);
        for (const fs::directory_entry& entry : fs::directory_iterator(temp))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

} // namespace

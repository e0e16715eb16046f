// Ctrl+C ends the command while it parses a page, in a single check and in
// a list check. The page would keep the parser busy for its whole bound,
// 8 s of processor time; a command that waited for the parse would take at
// least that long to end.
#include "tests/support/FileBytes.h"
#include "tests/support/HostilePage.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The command is meant to end within milliseconds; the bound leaves room
// for a slow machine running the tests under a sanitizer, and is still far
// below the parse's own bound.
constexpr auto kEndBound = 4s;

// Runs the installed command with args, its output thrown away.
pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(VELTRANE_CHECK)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The process's wait status once it has ended, or nothing when it has not
// within limit (it is then killed).
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

struct InterruptCase {
    const char* name;
    bool list; // --list of one entry; otherwise a single check
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
    *os << c.name;
}

class InterruptDuringParse : public testing::TestWithParam<InterruptCase> {
protected:
    void SetUp() override { m_server.Start(); }

    std::vector<std::string> Arguments() {
        const std::string site = m_server.Url("/attributes");
        if (!GetParam().list)
            return {"--site", site, "--link", "mysite.example", "--no-history"};
        const auto list = home.root() / "list.xml";
        WriteBytes(list, "<Tessarins><Tessarin><Site>" + site +
                             "</Site><Link>mysite.example</Link></Tessarin></Tessarins>\n");
        return {"--list", list.string(), "--no-history"};
    }

    TempHome home;
    LoopbackServer m_server;
    HostilePage m_page{m_server, "/attributes", R"(<a href="http://mysite.example/">me</a>)"};
};

TEST_P(InterruptDuringParse, CtrlCEndsTheCommandAtOnce) {
    const pid_t pid = Start(Arguments());
    ASSERT_GT(pid, 0);
    if (!m_page.WaitUntilParsing(pid, 300ms)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the command never parsed the page";
    }
    ::kill(pid, SIGINT);
    const std::optional<int> status = WaitForEnd(pid, kEndBound);
    ASSERT_TRUE(status) << "still running " << kEndBound.count() << " s after Ctrl+C";
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 130);
}

INSTANTIATE_TEST_SUITE_P(Checks, InterruptDuringParse,
                         testing::Values(InterruptCase{"SingleCheck", false},
                                         InterruptCase{"List", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace

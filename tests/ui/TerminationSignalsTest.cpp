// The window program ended by a signal, as a session's end, `kill` or
// Ctrl+C in a terminal end it: it closes its window as the user would and
// exits normally, instead of dying with a browser and an unsaved list.
#include "tests/support/TempHome.h"
#include "ui/TessarinApp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& row, std::ostream* out) {
    *out << row.name;
}

// Whether some process holds the lock the window takes once it is up.
bool WindowIsUp(const fs::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The child's wait status, or nothing when it had not ended within limit.
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

class TerminationSignalsTest : public testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignalsTest, CloseTheWindowAndEndNormally) {
    const TempHome home;
    const fs::path runtime = home.root() / "runtime";
    fs::create_directories(runtime);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(VELTRANE_WINDOW, VELTRANE_WINDOW, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path lockFile = runtime / CTessarinApp::kLockName;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!WindowIsUp(lockFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(WindowIsUp(lockFile)) << "the window did not start";

    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    const std::optional<int> status = WaitFor(pid, 60s);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the window did not end";
    }
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         testing::Values(SignalCase{"terminate", SIGTERM},
                                         SignalCase{"hang_up", SIGHUP},
                                         SignalCase{"interrupt", SIGINT}),
                         [](const testing::TestParamInfo<SignalCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace

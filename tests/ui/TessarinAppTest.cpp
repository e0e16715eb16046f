// The application object: start-up, the named lock and the end of the
// process. Each test builds the program's own QApplication, so this file has
// a main of its own and the shared test main, which builds one, is not
// linked in.
#include "ui/TessarinApp.h"
#include "engine/LinkManager.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/StallingPage.h"
#include "tests/support/WidgetWaits.h"
#include "tests/support/WindowHome.h"
#include "ui/TessarinDlg.h"

#include <QAction>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path RuntimeFolder() {
    return WindowHome().root() / "runtime";
}

fs::path LockFile() {
    return RuntimeFolder() / CTessarinApp::kLockName;
}

fs::path SettingsFile() {
    return WindowHome().configHome() / "Quorvane" / "TessarinAppTest.conf";
}

// What another process sees: the lock cannot be taken exclusively while an
// instance holds it.
bool LockHeldByAnInstance() {
    const int fd = ::open(LockFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int g_argc = 1;
char g_name[] = "TessarinAppTest";
char* g_argv[] = {g_name, nullptr};

// Runs body in a child process that ends with std::exit(body()), so the
// process's static objects are destroyed as at a real exit. Returns the
// wait status, or nothing when the child had to be killed after limit.
std::optional<int> RunChild(const std::function<int()>& body, std::chrono::seconds limit,
                            const std::function<void(pid_t)>& whileRunning = {}) {
    const pid_t child = ::fork();
    if (child == 0)
        std::exit(body());
    if (whileRunning)
        whileRunning(child);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

class TessarinAppTest : public testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(WindowHome().dataHome());
        fs::remove_all(WindowHome().configHome());
        fs::remove_all(RuntimeFolder());
        fs::create_directories(RuntimeFolder());
        fs::permissions(RuntimeFolder(), fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
    }
};

TEST_F(TessarinAppTest, NetworkFailureShowsTheMessageAndTouchesNothing) {
    CTessarinApp app(g_argc, g_argv);
    app.SetNetworkInitFunction([] { return false; });
    QStringList messages;
    app.SetMessageFunction([&](const QString& title, const QString& text) {
        messages << title + ": " + text;
        EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    });
    EXPECT_EQ(app.InitInstance(), 1);
    EXPECT_EQ(messages, QStringList{"TessarinAppTest: Windows sockets initialization failed."});
    EXPECT_FALSE(fs::exists(WindowHome().dataHome()));
    EXPECT_FALSE(fs::exists(WindowHome().configHome()));
    EXPECT_FALSE(fs::exists(LockFile()));
}

TEST_F(TessarinAppTest, RunsTheWindowUnderTheLockAndKeepsItsPlacement) {
    CTessarinApp app(g_argc, g_argv);
    bool ran = false;
    WhenModal<CTessarinDlg>([&](CTessarinDlg& dlg) {
        ran = true;
        EXPECT_TRUE(LockHeldByAnInstance());
        EXPECT_EQ(QCoreApplication::organizationName(), "Quorvane");
        EXPECT_EQ(QCoreApplication::applicationName(), "TessarinAppTest");
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        dlg.close();
    });
    EXPECT_EQ(app.InitInstance(), 0);
    EXPECT_TRUE(ran);
    // The closing steps wrote the (empty) list; the window its placement.
    EXPECT_EQ(ReadBytes(WindowListPath()), "<Tessarins />\r\n");
    const std::string settings = ReadBytes(SettingsFile());
    EXPECT_NE(settings.find("[Position]\nMainDlg=\""), std::string::npos) << settings;
}

TEST_F(TessarinAppTest, LockLetsASecondInstanceRun) {
    {
        CNamedLock first;
        CNamedLock second;
        ASSERT_TRUE(first.Acquire(RuntimeFolder(), CTessarinApp::kLockName));
        EXPECT_TRUE(second.Acquire(RuntimeFolder(), CTessarinApp::kLockName));
        EXPECT_TRUE(LockHeldByAnInstance());
    }
    EXPECT_FALSE(LockHeldByAnInstance());
}

TEST_F(TessarinAppTest, LockIsReleasedWhenTheProgramIsKilled) {
    bool heldWhileRunning = false;
    const std::optional<int> status = RunChild(
        [] {
            CTessarinApp app(g_argc, g_argv);
            return app.InitInstance();
        },
        20s,
        [&](pid_t child) {
            heldWhileRunning = WaitFor(LockHeldByAnInstance);
            ::kill(child, SIGKILL);
        });
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_TRUE(heldWhileRunning);
    EXPECT_FALSE(LockHeldByAnInstance());
}

// Escape ends the window without stopping the worker, which is in the
// middle of a download that never ends; the process must still end at once
// and cleanly.
TEST_F(TessarinAppTest, EscapeWithTheWorkerRunningEndsTheProcessCleanly) {
    const std::optional<int> status = RunChild(
        [] {
            LoopbackServer server;
            StallingPage slowPage(server, "/slow", {.head = "", .tick = 50ms, .limit = 60s});
            server.Start();
            fs::create_directories(WindowListPath().parent_path());
            WriteBytes(WindowListPath(),
                       "<Tessarins><Tessarin><Site>" + server.Url("/slow") +
                           "</Site><Link>mysite.example</Link></Tessarin></Tessarins>");
            const std::string before = ReadBytes(WindowListPath());

            CTessarinApp app(g_argc, g_argv);
            bool running = false;
            WhenModal<CTessarinDlg>([&](CTessarinDlg& dlg) {
                dlg.Action(CTessarinDlg::kStart)->trigger();
                running = WaitFor([] { return CLinkManager::GetInstance().IsRunning(); });
                QTest::qWait(300); // into the download
                QTest::keyClick(&dlg, Qt::Key_Escape);
            });
            const int result = app.InitInstance();
            const bool unsaved = ReadBytes(WindowListPath()) == before;
            return result == 0 && running && unsaved && CLinkManager::GetInstance().IsRunning() ? 0
                                                                                                : 3;
        },
        20s);
    ASSERT_TRUE(status) << "the process did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

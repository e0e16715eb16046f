#include "ExtReportModel.h"
#include "LinkManager.h"
#include "LinkReportCtrl.h"
#include "LoopbackServer.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Ends the process if a test hangs, so a deadlock fails loudly instead of
// stalling the run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: test deadlocked\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Waits without running the UI thread's event loop, so a notice the worker
// sends meanwhile stays pending.
template <typename Predicate> bool WaitBlocking(Predicate done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs the UI thread's event loop until done.
template <typename Predicate> bool WaitProcessing(Predicate done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Loopback pages, a registry of its own and the list over it. The list is
// heap-held so a test can destroy it at a chosen moment.
class HopFixture : public testing::Test {
protected:
    void SetUp() override {
        server.Page("/linked",
                    R"(<html><body><a href="http://mysite.example/">me</a></body></html>)");
        server.Page("/nofollow",
                    R"(<html><body><a rel="nofollow" href="mysite.example">me</a></body></html>)");
        server.Start();
        registry = std::make_unique<CLinkManager>();
    }

    void TearDown() override {
        list.reset();
        registry.reset();
    }

    std::int32_t Add(const std::string& path) {
        LinkRecord entry;
        entry.id = nextId++;
        entry.siteUrl = server.WideUrl(path);
        entry.linkUrl = L"mysite.example";
        return registry->AddLink(entry);
    }

    void MakeList() {
        list = std::make_unique<CLinkReportCtrl>(*registry);
        list->Initialize();
    }

    bool Checked(std::int32_t id) const {
        return registry->GetLink(id).status != LinkStatus::Unchecked;
    }

    QString Status(int row) const { return list->GetItemText(row, list->StatusColumn()); }

    // Starts the worker and returns once it has stored entry id's verdict;
    // its notice is then pending or about to be.
    void StartAndWaitForVerdict(std::int32_t id) {
        registry->Start();
        ASSERT_TRUE(WaitBlocking([&] { return Checked(id); }, 10s));
        std::this_thread::sleep_for(100ms); // let the worker reach the notice
    }

    Watchdog watchdog{60s};
    LoopbackServer server;
    std::unique_ptr<CLinkManager> registry;
    std::unique_ptr<CLinkReportCtrl> list;
    std::int32_t nextId = 1;
};

TEST_F(HopFixture, WorkerWaitsUntilTheRowIsRewrittenOnTheUiThread) {
    const std::int32_t first = Add("/linked");
    const std::int32_t second = Add("/nofollow");
    MakeList();
    std::atomic<bool> offUiThread{false};
    QObject::connect(&list->ReportModel(), &QAbstractItemModel::dataChanged, [&] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offUiThread = true;
    });

    StartAndWaitForVerdict(first);
    // The first notice is not handled while the UI thread is busy, and the
    // worker does not go on to the second entry until it is.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Checked(second));
    EXPECT_EQ(Status(0), "");

    ASSERT_TRUE(WaitProcessing([&] { return Status(1) == "No Follow"; }, 10s));
    EXPECT_EQ(Status(0), "OK");
    EXPECT_FALSE(list->GetItemText(0, list->LastCheckColumn()).isEmpty());
    EXPECT_FALSE(offUiThread);
    registry->Stop();
}

TEST_F(HopFixture, NoticeSentDuringStopIsHandledAfterStopReturns) {
    const std::int32_t id = Add("/linked");
    MakeList();
    StartAndWaitForVerdict(id);

    const auto begin = Clock::now();
    registry->Stop(); // the worker leaves its notice queued instead of waiting for us
    EXPECT_LT(Clock::now() - begin, 1800ms);
    EXPECT_EQ(Status(0), "");

    ASSERT_TRUE(WaitProcessing([&] { return Status(0) == "OK"; }, 5s));
    // Nothing is left stuck: a new start checks again and is shown.
    LinkRecord entry = registry->GetLink(id);
    entry.linkUrl = L"elsewhere.example";
    list->UpdateEntry(entry);
    registry->RefreshAll();
    EXPECT_TRUE(WaitProcessing([&] { return Status(0) == "Not Found"; }, 5s));
    registry->Stop();
}

TEST_F(HopFixture, DestroyingTheListReleasesAWaitingWorker) {
    const std::int32_t first = Add("/linked");
    const std::int32_t second = Add("/nofollow");
    MakeList();
    StartAndWaitForVerdict(first);
    ASSERT_FALSE(Checked(second));

    const auto begin = Clock::now();
    list.reset();
    EXPECT_LT(Clock::now() - begin, 500ms);
    // The worker goes on without a list, and the notice left queued for the
    // destroyed list is dropped.
    EXPECT_TRUE(WaitBlocking([&] { return Checked(second); }, 10s));
    QCoreApplication::processEvents();
    registry->Stop();
}

// Closing the window: Stop with a notice pending, the list destroyed
// without the event loop running again, then the registry at exit.
TEST_F(HopFixture, ShutdownWithACheckFinishingEnds) {
    const std::int32_t id = Add("/linked");
    MakeList();
    StartAndWaitForVerdict(id);
    const auto begin = Clock::now();
    registry->Stop();
    list.reset();
    registry.reset();
    EXPECT_LT(Clock::now() - begin, 3s);
}

} // namespace

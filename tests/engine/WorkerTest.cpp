#include "engine/LinkManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/StallingPage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Records the ids the worker announces, and lets a test wait for them.
class RecordingObserver final : public ILinkObserver {
public:
    void LinkChecked(const LinkRecord& entry) override {
        const std::int32_t id = entry.id;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        if (onChecked)
            onChecked(id);
        {
            std::lock_guard lock(m_mutex);
            m_ids.push_back(id);
        }
        m_changed.notify_all();
    }

    std::vector<std::int32_t> WaitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_ids.size() >= count; });
        return m_ids;
    }

    std::function<void(std::int32_t)> onChecked; // set before the worker starts
    std::atomic<int> delayMs{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::int32_t> m_ids;
};

class WorkerTest : public testing::Test {
protected:
    void SetUp() override {
        m_server.Page("/ok", R"(<a href="http://example.org/">x</a>)");
        m_server.Page("/nofollow", R"(<a href="http://example.org/" rel="nofollow">x</a>)");
        m_server.Page("/circling",
                      R"(<tbody><dl></table><table>t <a href="http://example.org/">x</a>)");
        m_server.Start();
        m_registry.SetObserver(&m_observer);
    }
    void TearDown() override {
        m_stall.Release();
        m_registry.Stop();
        m_registry.SetObserver(nullptr);
    }

    LinkRecord Entry(std::int32_t id, const std::string& path, std::int32_t intervalHours = 12) {
        LinkRecord record;
        record.id = id;
        record.siteUrl = m_server.WideUrl(path);
        record.linkUrl = L"example.org";
        record.intervalHours = intervalHours;
        return record;
    }

    LoopbackServer m_server;
    StallingPage m_stall{m_server, "/stall"};
    RecordingObserver m_observer;
    CLinkManager m_registry;
};

TEST_F(WorkerTest, StoresVerdictAndTimeBeforeAnnouncingTheEntry) {
    m_registry.AddLink(Entry(1, "/nofollow"));
    m_observer.onChecked = [this](std::int32_t id) {
        const LinkRecord entry = m_registry.GetLink(id);
        EXPECT_EQ(entry.status, LinkStatus::NoFollow);
        // What the check saw is stored with the verdict.
        ASSERT_TRUE(entry.evidence);
        EXPECT_EQ(entry.evidence->httpStatus, 200);
        EXPECT_EQ(entry.evidence->anchor,
                  (DecidingAnchor{"http://example.org/", "nofollow", 0, "x"}));
        EXPECT_NEAR(static_cast<double>(entry.lastCheck), static_cast<double>(std::time(nullptr)),
                    5);
        m_registry.UpdateLink(entry); // the list view writes the entry back while the worker waits
    };
    m_registry.Start();
    EXPECT_EQ(m_observer.WaitFor(1), std::vector<std::int32_t>{1});
    EXPECT_TRUE(m_registry.IsRunning());
}

// The window's worker judges through the same bounded parse as the command:
// a page the parser goes round in circles on gets a verdict, and the
// evidence names the bound.
TEST_F(WorkerTest, ABoundedParseGivesAVerdictAndNamesTheBound) {
    m_server.Page("/circling",
                  R"(<tbody><dl></table><table>t <a href="http://example.org/">x</a>)");
    m_registry.AddLink(Entry(1, "/circling"));
    m_registry.Start();
    ASSERT_EQ(m_observer.WaitFor(1), std::vector<std::int32_t>{1});
    const LinkRecord entry = m_registry.GetLink(1);
    EXPECT_EQ(entry.status, LinkStatus::Ok);
    ASSERT_TRUE(entry.evidence);
    EXPECT_EQ(entry.evidence->parse, ParseEnding::Circling);
}

TEST_F(WorkerTest, RefreshAllWhileStoppedChecksEveryEntryOnceInListOrder) {
    for (std::int32_t id : {3, 1, 2})
        m_registry.AddLink(Entry(id, "/ok"));
    for (LinkRecord entry : m_registry.GetLinks()) {
        entry.lastCheck = std::time(nullptr); // recently checked: not due on its own
        m_registry.UpdateLink(entry);
    }
    EXPECT_FALSE(m_registry.IsRunning());
    m_registry.RefreshAll();
    EXPECT_EQ(m_observer.WaitFor(3), (std::vector<std::int32_t>{3, 1, 2}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_observer.WaitFor(4, 0ms).size(), 3u) << "each entry then waits its interval";
    EXPECT_EQ(m_registry.GetLink(2).status, LinkStatus::Ok);
}

TEST_F(WorkerTest, RefreshOfOneEntryChecksOnlyThatEntry) {
    for (std::int32_t id : {1, 2}) {
        LinkRecord entry = Entry(id, "/ok");
        entry.lastCheck = std::time(nullptr);
        m_registry.AddLink(entry);
    }
    m_registry.RefreshLink(2);
    EXPECT_EQ(m_observer.WaitFor(1), std::vector<std::int32_t>{2});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_observer.WaitFor(2, 0ms).size(), 1u);
}

TEST_F(WorkerTest, RefreshWithoutSelectionStartsTheWorkerAndChangesNothing) {
    LinkRecord entry = Entry(1, "/ok");
    entry.lastCheck = std::time(nullptr);
    m_registry.AddLink(entry);
    m_registry.RefreshLink(-1);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m_registry.IsRunning());
    EXPECT_TRUE(m_observer.WaitFor(1, 0ms).empty());
    EXPECT_EQ(m_registry.GetLink(1), entry);
}

TEST_F(WorkerTest, ChecksDisabledEntriesAndSkipsOnesCheckedInTheFuture) {
    LinkRecord disabled = Entry(1, "/ok");
    disabled.enabled = false;
    LinkRecord future = Entry(2, "/ok", 0);
    future.lastCheck = std::time(nullptr) + 3600; // the clock was set back
    m_registry.AddLink(future);
    m_registry.AddLink(disabled);
    m_registry.Start();
    EXPECT_EQ(m_observer.WaitFor(1), std::vector<std::int32_t>{1});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_observer.WaitFor(2, 0ms).size(), 1u);
}

TEST_F(WorkerTest, EntryAddedWhileRunningIsCheckedPromptly) {
    m_registry.Start();
    std::this_thread::sleep_for(150ms);
    m_registry.AddLink(Entry(7, "/ok"));
    EXPECT_EQ(m_observer.WaitFor(1, 2s), std::vector<std::int32_t>{7});
}

TEST_F(WorkerTest, IdleWorkerIsWokenByAnEditThatMakesAnEntryDue) {
    LinkRecord entry = Entry(4, "/ok");
    entry.lastCheck = std::time(nullptr); // due in twelve hours
    m_registry.AddLink(entry);
    m_registry.Start();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m_observer.WaitFor(1, 0ms).empty());
    entry.intervalHours = 0;
    entry.lastCheck = std::time(nullptr) - 10;
    m_registry.UpdateLink(entry);
    EXPECT_EQ(m_observer.WaitFor(1, 5s), std::vector<std::int32_t>{4});
}

TEST_F(WorkerTest, StopWhileStoppedDoesNothing) {
    m_registry.Stop();
    EXPECT_FALSE(m_registry.IsRunning());
}

TEST_F(WorkerTest, StopDuringADownloadStoresNothingAndStartChecksTheEntryAgain) {
    m_registry.AddLink(Entry(1, "/stall"));
    m_registry.Start();
    std::this_thread::sleep_for(300ms); // inside the download
    const auto before = std::chrono::steady_clock::now();
    m_registry.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1100ms);
    EXPECT_FALSE(m_registry.IsRunning());
    // The cut-off page says nothing about the link: no verdict, no time,
    // no notice, and the entry is still due.
    const LinkRecord entry = m_registry.GetLink(1);
    EXPECT_EQ(entry.status, LinkStatus::Unchecked);
    EXPECT_EQ(entry.lastCheck, 0);
    EXPECT_TRUE(m_observer.WaitFor(1, 300ms).empty());

    m_stall.Release();
    m_registry.AddLink(Entry(2, "/ok"));
    m_registry.Start();
    EXPECT_EQ(m_observer.WaitFor(2), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(m_registry.IsRunning());
}

TEST_F(WorkerTest, StartRightAfterAStopThatGaveUpNeverRunsTwoWorkers) {
    // The observer keeps the worker busy past Stop's one-second wait.
    m_observer.delayMs = 1500;
    m_registry.AddLink(Entry(1, "/ok"));
    m_registry.AddLink(Entry(2, "/stall", 0));
    m_registry.Start();
    std::this_thread::sleep_for(300ms);
    m_registry.Stop();
    m_registry.Start();
    m_observer.delayMs = 0;
    m_stall.Release();
    m_observer.WaitFor(2);
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(m_stall.MostAtOnce(), 1);
    EXPECT_TRUE(m_registry.IsRunning());
}

TEST_F(WorkerTest, EntryRemovedDuringItsCheckIsNotAnnounced) {
    m_registry.AddLink(Entry(1, "/stall"));
    m_registry.AddLink(Entry(2, "/ok"));
    m_registry.Start();
    std::this_thread::sleep_for(300ms);
    m_registry.RemoveLink(1);
    m_stall.Release();
    EXPECT_EQ(m_observer.WaitFor(1), std::vector<std::int32_t>{2});
}

TEST(WorkerShutdown, DestroyingTheRegistryEndsAWorkerInsideADownload) {
    LoopbackServer server;
    StallingPage stall(server, "/stall", {.head = "", .tick = 0ms, .limit = 10s});
    server.Start();
    const auto before = std::chrono::steady_clock::now();
    {
        CLinkManager registry;
        LinkRecord entry;
        entry.id = 1;
        entry.siteUrl = server.WideUrl("/stall");
        registry.AddLink(entry);
        registry.Start();
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
}

} // namespace

namespace {

// A window closed right after Start or a refresh tears the registry down
// before the new thread has begun its loop.
TEST(WorkerShutdown, DestroyingTheRegistryAsTheWorkerStartsDoesNotHang) {
    for (int i = 0; i < 50; ++i) {
        CLinkManager started;
        started.Start();
        CLinkManager refreshedAndStopped;
        refreshedAndStopped.RefreshAll();
        refreshedAndStopped.Stop();
    }
}

} // namespace

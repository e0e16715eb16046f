// Stop ends a parse under way: the list checker's, which the command's
// Ctrl+C also uses, and the window's worker's. The page would keep the
// parser busy for its whole bound, 8 s of processor time; a Stop that
// waited for the parse would take at least that long.
#include "engine/LinkManager.h"
#include "engine/ListChecker.h"
#include "tests/support/HostilePage.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Stop is meant to take milliseconds; the bound leaves room for a slow
// machine running the tests under a sanitizer, and is still far below the
// parse's own bound.
constexpr auto kStopBound = 4s;
// The parse has run this long when it is stopped.
constexpr auto kParsing = 300ms;

class StopDuringParse : public testing::Test {
protected:
    void SetUp() override { m_server.Start(); }

    LinkRecord Entry() const {
        LinkRecord entry;
        entry.id = 1;
        entry.siteUrl = m_server.WideUrl("/attributes");
        entry.linkUrl = L"example.org";
        return entry;
    }

    LoopbackServer m_server;
    HostilePage m_page{m_server, "/attributes", R"(<a href="http://example.org/">x</a>)"};
};

// Counts the entries the checker finished and showed.
class NothingShown final : public IListCheckObserver {
public:
    void EntryFinished(std::size_t, const LinkRecord&, std::size_t) override { ++shown; }
    void EntryReady(std::size_t, const LinkRecord&) override { ++shown; }
    int shown = 0;
};

TEST_F(StopDuringParse, ListCheckerStopEndsTheParseAndShowsNothing) {
    NothingShown observer;
    CListChecker checker({Entry()}, {}, observer);
    checker.Start();
    ASSERT_TRUE(m_page.WaitUntilParsing(::getpid(), kParsing));
    const auto before = std::chrono::steady_clock::now();
    checker.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, kStopBound);
    // The parse was cut off, so it said nothing about the page.
    EXPECT_EQ(observer.shown, 0);
}

// Tells when the worker's thread has left its loop.
class RunningObserver final : public ILinkObserver {
public:
    void LinkChecked(const LinkRecord&) override { ++checked; }
    void RunningChanged(bool running) override {
        std::lock_guard lock(m_mutex);
        m_ended = !running;
        m_changed.notify_all();
    }
    bool WaitForEnd(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_ended; });
    }
    std::atomic<int> checked{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

// The window's Stop gives up waiting for its worker after a second; the
// worker must really have ended, not been left parsing.
TEST_F(StopDuringParse, WorkerStopEndsTheParseAndStoresNothing) {
    RunningObserver observer;
    CLinkManager worker;
    worker.SetObserver(&observer);
    worker.AddLink(Entry());
    worker.Start();
    ASSERT_TRUE(m_page.WaitUntilParsing(::getpid(), kParsing));
    const auto before = std::chrono::steady_clock::now();
    worker.Stop();
    EXPECT_TRUE(observer.WaitForEnd(kStopBound));
    EXPECT_LT(std::chrono::steady_clock::now() - before, kStopBound);
    EXPECT_EQ(observer.checked, 0);
    EXPECT_EQ(worker.GetLink(1).status, LinkStatus::Unchecked);
    worker.SetObserver(nullptr);
}

} // namespace

#include "engine/ListChecker.h"
#include "engine/LinkManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RequestCrowd.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kLinkPage = R"(<a href="http://example.org/">x</a>)";

LinkRecord Entry(const std::wstring& site) {
    return TestEntry({.site = site, .link = L"example.org"});
}

// Keeps what the checker reports, in the order it reports it.
class RecordingObserver final : public IListCheckObserver {
public:
    struct Event {
        bool ready; // EntryReady; otherwise EntryFinished
        std::size_t index;
    };

    void EntryFinished(std::size_t index, const LinkRecord&, std::size_t finished) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back({false, index});
        m_finished = finished;
        m_changed.notify_all();
    }
    void EntryReady(std::size_t index, const LinkRecord& entry) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back({true, index});
        m_ready.emplace_back(index, entry);
    }

    bool WaitForFinished(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_finished >= count; });
    }
    // Call once the checker is stopped or done.
    const std::vector<Event>& Events() const { return m_events; }
    const std::vector<std::pair<std::size_t, LinkRecord>>& Ready() const { return m_ready; }
    std::vector<LinkStatus> Verdicts() const {
        std::vector<LinkStatus> verdicts;
        for (const auto& [index, entry] : m_ready)
            verdicts.push_back(entry.status);
        return verdicts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<std::pair<std::size_t, LinkRecord>> m_ready;
    std::size_t m_finished = 0;
};

ListCheckSettings Settings(std::size_t jobs, std::size_t perHost, FetchLimits limits = {}) {
    ListCheckSettings settings;
    settings.jobs = jobs;
    settings.perHost = perHost;
    settings.limits = limits;
    return settings;
}

void RunToEnd(CListChecker& checker) {
    checker.Start();
    ASSERT_TRUE(checker.WaitFor(60s));
}

// A loopback server whose handlers may hold a request until the test ends,
// as a server that never answers would.
class HoldingServer : public LoopbackServer {
public:
    explicit HoldingServer(std::string address = "127.0.0.1") : LoopbackServer(std::move(address)) {
        // One request per connection: an idle kept-alive connection of one
        // of many fetchers would otherwise hold one of the server's few
        // threads and leave new connections waiting.
        server().set_keep_alive_max_count(1);
    }
    ~HoldingServer() { Release(); }

    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    // Waits until Release or limit.
    void Hold(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [this] { return m_released; });
    }
    bool Released() {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

// /delay/N answers the link page after N milliseconds.
void ServeDelayedPages(HoldingServer& server) {
    server.server().Get(R"(/delay/(\d+))",
                        [&server](const httplib::Request& request, httplib::Response& response) {
                            server.Hold(std::chrono::milliseconds(std::stoi(request.matches[1])));
                            response.set_content(kLinkPage, "text/html");
                        });
}

TEST(ListChecker, ShowsEntriesInListOrderEachAsSoonAsTheEntriesBeforeItFinished) {
    HoldingServer server;
    ServeDelayedPages(server);
    server.Start();
    // Later entries answer sooner, so checks end in about the reverse order.
    std::vector<LinkRecord> entries;
    for (int delay : {400, 40, 300, 200, 100, 10})
        entries.push_back(Entry(server.WideUrl("/delay/" + std::to_string(delay))));
    RecordingObserver observer;
    CListChecker checker(entries, Settings(16, 16), observer);
    RunToEnd(checker);

    std::vector<std::size_t> shown;
    std::vector<bool> finished(entries.size(), false);
    bool outOfOrder = false;
    const auto& events = observer.Events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& event = events[i];
        if (!event.ready) {
            outOfOrder =
                outOfOrder || std::ranges::count(finished, true) != static_cast<long>(event.index);
            finished[event.index] = true;
            continue;
        }
        shown.push_back(event.index);
        EXPECT_TRUE(std::all_of(finished.begin(), finished.begin() + event.index + 1,
                                [](bool f) { return f; }))
            << "entry " << event.index << " shown before an earlier one finished";
        // Shown at the first moment it could be: right after the check that
        // completed the run of finished entries before it.
        const auto& previous = events[i - 1];
        EXPECT_TRUE(previous.ready || previous.index <= event.index) << "entry " << event.index;
        EXPECT_FALSE(previous.ready && previous.index + 1 != event.index);
    }
    EXPECT_TRUE(outOfOrder) << "the checks ended in list order; the test shows nothing";
    EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    for (const auto& [index, entry] : observer.Ready()) {
        EXPECT_EQ(entry.siteUrl, entries[index].siteUrl);
        EXPECT_EQ(entry.status, LinkStatus::Ok);
        EXPECT_NE(entry.lastCheck, 0);
    }
}

TEST(ListChecker, AnEmptyListIsDoneAtOnce) {
    RecordingObserver observer;
    CListChecker checker({}, {}, observer);
    RunToEnd(checker);
    EXPECT_TRUE(observer.Events().empty());
}

// One list of every kind of page and failure, checked by the window's
// worker path (CLinkManager::CheckLink) one entry after another, and by the
// list checker one at a time and sixteen at a time: each entry must get the
// same verdict from all three.
TEST(ListChecker, GivesTheVerdictsOfTheWorkersCheckOneAtATimeAndManyAtATime) {
    HoldingServer server;
    ServeDelayedPages(server);
    server.Page("/ok", kLinkPage);
    server.Page("/nofollow", R"(<a rel="nofollow" href="http://example.org/">x</a>)");
    server.Page("/missing", R"(<a href="http://other.example/">x</a>)");
    server.Page("/empty", "");
    const auto answer = [&](const char* path, int status, std::string body) {
        server.server().Get(path, [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "text/html");
        });
    };
    answer("/404-with-link", 404, kLinkPage);
    answer("/404-without-link", 404, "<p>gone</p>");
    answer("/500-without-link", 500, "<p>broken</p>");
    answer("/redirect", 302, kLinkPage);
    // The link lies beyond the size limit: only what fits is judged.
    answer("/too-large", 200, "<p>" + std::string(8000, 'x') + "</p>" + kLinkPage);
    server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& response) {
        server.Hold(10s);
        response.set_content(kLinkPage, "text/html");
    });
    server.Start();

    std::vector<LinkRecord> entries;
    for (const char* path :
         {"/ok", "/nofollow", "/missing", "/empty", "/404-with-link", "/404-without-link",
          "/500-without-link", "/redirect", "/too-large", "/stall", "/delay/150", "/ok"})
        entries.push_back(Entry(server.WideUrl(path)));
    entries.push_back(Entry(L"http://127.0.0.1:1/refused"));
    entries.push_back(Entry(L"http://[not an address/"));
    entries.push_back(Entry(L"gopher://127.0.0.1:1/"));
    const FetchLimits limits{.maxBodyBytes = 4000, .stallTime = 1s};

    std::vector<LinkStatus> expected;
    CLinkManager worker(limits);
    for (LinkRecord entry : entries) {
        worker.CheckLink(entry);
        expected.push_back(entry.status);
    }
    // The list covers every verdict a check can give.
    EXPECT_EQ(std::set<LinkStatus>(expected.begin(), expected.end()),
              (std::set<LinkStatus>{LinkStatus::Ok, LinkStatus::NoFollow, LinkStatus::NotFound,
                                    LinkStatus::HttpError, LinkStatus::ServerError}));
    // Four requests at a time to the one test host stay within the server's
    // threads, so no request waits long enough to count as stalled.
    for (const std::size_t jobs : {1, 16}) {
        RecordingObserver observer;
        CListChecker checker(entries, Settings(jobs, 4, limits), observer);
        RunToEnd(checker);
        EXPECT_EQ(observer.Verdicts(), expected) << jobs << " at a time";
    }
}

// Three hosts (three loopback addresses) that count the requests they are
// serving at once, holding each until as many as the case expects were
// served together.
class PerHostLimit : public testing::Test {
protected:
    void SetUp() override {
        for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
            auto& server = *m_servers.emplace_back(std::make_unique<HoldingServer>(address));
            const int host = static_cast<int>(m_servers.size()) - 1;
            server.server().Get("/page",
                                [this, host](const httplib::Request&, httplib::Response& response) {
                                    m_crowd.Serve(host);
                                    response.set_content(kLinkPage, "text/html");
                                });
            server.Start();
        }
    }

    std::vector<LinkRecord> Entries(int perHost) const {
        std::vector<LinkRecord> entries;
        for (int i = 0; i < perHost; ++i)
            for (const auto& server : m_servers)
                entries.push_back(Entry(server->WideUrl("/page")));
        return entries;
    }

    RequestCrowd m_crowd;
    std::vector<std::unique_ptr<HoldingServer>> m_servers;
};

struct LimitCase {
    const char* name;
    std::size_t jobs;
    std::size_t perHost;
    int mostOnOneHost;
    int mostInAll;
};

class PerHostLimitCases : public PerHostLimit, public testing::WithParamInterface<LimitCase> {};

TEST_P(PerHostLimitCases, NoHostGetsMoreRequestsAtOnceThanAllowed) {
    const LimitCase& c = GetParam();
    // The list holds one host's entries first, then the next host's, so a
    // checker that ignored hosts would send all of one host's at once.
    std::vector<LinkRecord> entries = Entries(8);
    std::ranges::stable_sort(entries, {}, &LinkRecord::siteUrl);
    m_crowd.SetCrowd(c.mostInAll);
    RecordingObserver observer;
    CListChecker checker(entries, Settings(c.jobs, c.perHost), observer);
    RunToEnd(checker);
    EXPECT_EQ(observer.Ready().size(), entries.size());
    EXPECT_EQ(m_crowd.MostOnOneHost(), c.mostOnOneHost);
    EXPECT_EQ(m_crowd.MostInAll(), c.mostInAll);
}

INSTANTIATE_TEST_SUITE_P(Cases, PerHostLimitCases,
                         testing::Values(LimitCase{"one_per_host", 16, 1, 1, 3},
                                         LimitCase{"two_per_host", 16, 2, 2, 6},
                                         LimitCase{"three_per_host", 16, 3, 3, 9},
                                         LimitCase{"jobs_below_hosts", 2, 2, 2, 2},
                                         LimitCase{"one_job", 1, 4, 1, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ListChecker, StopAbortsTheTransfersAndShowsOnlyWhatFinished) {
    HoldingServer server;
    server.Page("/ok", kLinkPage);
    server.server().Get("/never", [&](const httplib::Request&, httplib::Response& response) {
        server.Hold(60s);
        response.set_content(kLinkPage, "text/html");
    });
    server.Start();
    const std::vector<LinkRecord> entries = {
        Entry(server.WideUrl("/ok")), Entry(server.WideUrl("/never")), Entry(server.WideUrl("/ok")),
        Entry(server.WideUrl("/never")), Entry(server.WideUrl("/ok"))};
    RecordingObserver observer;
    CListChecker checker(entries, Settings(16, 16), observer);
    checker.Start();
    ASSERT_TRUE(observer.WaitForFinished(3));
    EXPECT_FALSE(checker.WaitFor(0ms));

    checker.Stop();
    // The held requests were cut off by the client, not let go by the server.
    EXPECT_FALSE(server.Released());
    std::vector<std::size_t> shown;
    for (const auto& [index, entry] : observer.Ready()) {
        shown.push_back(index);
        EXPECT_EQ(entry.status, LinkStatus::Ok);
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_TRUE(checker.WaitFor(0ms));
}

} // namespace

// The worker's notices on their way to the list: each by value, written to
// the history on the worker's side, and never waited for. Threaded: these
// run under ThreadSanitizer too.
#include "ui/VerdictCourier.h"

#include "core/EntryText.h"
#include "engine/LinkManager.h"
#include "storage/RecordedCheck.h"
#include "storage/VerdictHistory.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ResultValue.h"
#include "tests/support/StallingPage.h"
#include "tests/support/TempHome.h"
#include "tests/ui/FakeNotifier.h"
#include "ui/ExtReportModel.h"
#include "ui/LinkReportCtrl.h"
#include "ui/VerdictJournal.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits without running the UI thread's event loop, so the notices the
// worker sends meanwhile stay queued.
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

// Loopback pages, a registry and journal of their own and the list over
// them. The list is heap-held so a test can destroy it at a chosen moment.
class CourierFixture : public testing::Test {
protected:
    void SetUp() override {
        server.Page("/linked",
                    R"(<html><body><a href="http://mysite.example/">me</a></body></html>)");
        server.Page("/nofollow",
                    R"(<html><body><a rel="nofollow" href="mysite.example">me</a></body></html>)");
        server.Page("/unlinked", "<html><body><p>nothing</p></body></html>");
        server.Start();
        registry = std::make_unique<CLinkManager>();
        journal =
            std::make_unique<CVerdictJournal>(HistoryFile(), std::make_unique<FakeNotifier>(shown));
    }

    void TearDown() override {
        stall.Release();
        stallLinked.Release();
        list.reset();
        registry.reset();
    }

    std::filesystem::path HistoryFile() const { return home.root() / "history.sqlite"; }

    std::int32_t Add(const std::string& path) {
        LinkRecord entry;
        entry.id = nextId++;
        entry.siteUrl = server.WideUrl(path);
        entry.linkUrl = L"mysite.example";
        return registry->AddLink(entry);
    }

    void MakeList() {
        list = std::make_unique<CLinkReportCtrl>(*registry);
        list->SetJournal(journal.get());
        list->Initialize();
    }

    bool Checked(std::int32_t id) const {
        return registry->GetLink(id).status != LinkStatus::Unchecked;
    }

    // Every check the history holds, as "path status", oldest first.
    std::vector<std::string> Recorded() const {
        std::vector<std::string> checks;
        for (const RecordedCheck& check : ValueOf(CVerdictHistory(HistoryFile()).Checks())) {
            const std::string prefix = server.Url("");
            const std::string path =
                check.site.starts_with(prefix) ? check.site.substr(prefix.size()) : check.site;
            checks.insert(checks.begin(), path + " " + StatusText(check.status));
        }
        return checks;
    }

    // Runs the UI thread until the worker, started by the caller, has
    // nothing left to check.
    bool WaitIdle() {
        bool idle = false;
        const QMetaObject::Connection connection = QObject::connect(
            list.get(), &CLinkReportCtrl::workerIdle, [&idle](std::int64_t) { idle = true; });
        const bool done = WaitProcessing([&] { return idle; }, 10s);
        QObject::disconnect(connection);
        return done;
    }

    QString Status(int row) const { return list->GetItemText(row, list->StatusColumn()); }
    bool Marked(int row) const {
        const RowData& data = list->ReportModel().GetRowData(row);
        const auto column = static_cast<std::size_t>(list->StatusColumn());
        return column < data.cells.size() && !data.cells[column].icon.isNull();
    }

    TempHome home;
    LoopbackServer server;
    StallingPage stall{server, "/stall"};
    StallingPage stallLinked{server,
                             "/stall-linked",
                             {.head = R"(<html><a href="http://mysite.example/">me</a></html>)"}};
    std::unique_ptr<CLinkManager> registry;
    std::unique_ptr<CVerdictJournal> journal;
    std::unique_ptr<CLinkReportCtrl> list;
    QStringList shown;
    std::int32_t nextId = 1;
};

TEST_F(CourierFixture, WorkerGoesOnAndRecordsWhileTheUiThreadIsBusy) {
    const std::int32_t first = Add("/linked");
    const std::int32_t second = Add("/nofollow");
    MakeList();
    std::atomic<bool> offUiThread{false};
    QObject::connect(&list->ReportModel(), &QAbstractItemModel::dataChanged, [&] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offUiThread = true;
    });

    registry->Start();
    // The UI thread handles nothing, yet the worker checks both entries and
    // the history holds both checks before the list has shown either.
    ASSERT_TRUE(WaitBlocking([&] { return Checked(first) && Checked(second); }, 10s));
    ASSERT_TRUE(WaitBlocking(
        [&] { return CVerdictHistory(HistoryFile()).Checks().ValueOr({}).size() == 2; }, 10s));
    EXPECT_EQ(Status(0), "");

    ASSERT_TRUE(WaitProcessing([&] { return Status(1) == "No Follow"; }, 10s));
    EXPECT_EQ(Status(0), "OK");
    EXPECT_FALSE(list->GetItemText(0, list->LastCheckColumn()).isEmpty());
    // The journal's "since" came with the verdict.
    EXPECT_NE(list->StatusToolTip(0).indexOf("since"), -1) << list->StatusToolTip(0).toStdString();
    EXPECT_FALSE(offUiThread);
    registry->Stop();
}

TEST_F(CourierFixture, RowBeingCheckedIsMarkedAndStopClearsItStoringNothing) {
    const std::int32_t id = Add("/stall");
    MakeList();
    registry->Start();
    ASSERT_TRUE(WaitProcessing([&] { return list->IsBeingChecked(id); }, 10s));
    EXPECT_TRUE(Marked(0));

    const auto begin = Clock::now();
    registry->Stop();
    EXPECT_LT(Clock::now() - begin, 1100ms);
    ASSERT_TRUE(WaitProcessing([&] { return !list->IsBeingChecked(id); }, 5s));
    EXPECT_FALSE(Marked(0));
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(registry->GetLink(id).lastCheck, 0);
    EXPECT_TRUE(ValueOf(CVerdictHistory(HistoryFile()).Checks()).empty());
}

TEST_F(CourierFixture, StopAbortsEveryCheckOfARoundAtOnce) {
    registry->SetCheckSettings(8, 8);
    for (int i = 0; i < 6; ++i)
        Add("/stall");
    MakeList();
    registry->Start();
    // All six downloads have begun.
    ASSERT_TRUE(WaitProcessing(
        [&] {
            for (const LinkRecord& entry : registry->GetLinks())
                if (!list->IsBeingChecked(entry.id))
                    return false;
            return true;
        },
        10s));
    const auto begin = Clock::now();
    registry->Stop();
    EXPECT_LT(Clock::now() - begin, 1100ms);
    EXPECT_FALSE(registry->IsRunning());
    for (const LinkRecord& entry : registry->GetLinks())
        EXPECT_EQ(entry.status, LinkStatus::Unchecked);
}

TEST_F(CourierFixture, DestroyingTheListDropsTheNoticesStillQueued) {
    const std::int32_t first = Add("/linked");
    const std::int32_t second = Add("/nofollow");
    MakeList();
    registry->Start();
    ASSERT_TRUE(WaitBlocking([&] { return Checked(first) && Checked(second); }, 10s));

    const auto begin = Clock::now();
    list.reset();
    EXPECT_LT(Clock::now() - begin, 500ms);
    QCoreApplication::processEvents();
    registry->Stop();
}

// Closing the window: Stop with notices pending, the list destroyed
// without the event loop running again, then the registry at exit.
TEST_F(CourierFixture, ShutdownWithACheckUnderWayEnds) {
    Add("/linked");
    Add("/stall");
    registry->SetCheckSettings(2, 2);
    MakeList();
    registry->Start();
    ASSERT_TRUE(WaitBlocking([&] { return stall.MostAtOnce() == 1; }, 10s));
    const auto begin = Clock::now();
    registry->Stop();
    list.reset();
    registry.reset();
    EXPECT_LT(Clock::now() - begin, 3s);
}

// Another program holds the history as a writer with a rollback journal
// does. The check is shown all the same, the loss it finds is told only once
// the history has it, and the history has it once the other program lets go.
TEST_F(CourierFixture, CheckIsShownWhileTheHistoryIsHeldAndRecordedOnceItIsFree) {
    const std::int32_t id = Add("/unlinked");
    LinkRecord before = registry->GetLink(id);
    before.status = LinkStatus::Ok;
    before.lastCheck = 100;
    ASSERT_TRUE(CVerdictHistory(HistoryFile()).Record({RecordOf(before)}));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(HistoryFile().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    MakeList();
    registry->Start();

    const bool shownWhileHeld = WaitProcessing([&] { return Status(0) == "Not Found"; }, 10s);
    const QStringList toldWhileHeld = shown;
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(shownWhileHeld);
    EXPECT_TRUE(toldWhileHeld.isEmpty()) << "a loss not yet recorded is not told";

    ASSERT_TRUE(WaitProcessing([&] { return shown.size() == 1; }, 10s));
    EXPECT_TRUE(shown[0].startsWith("Link lost")) << shown[0].toStdString();
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"/unlinked OK", "/unlinked Not Found"}));
    registry->Stop();
}

// An entry edited or removed while its page stalls: the history never gets
// the old page's verdict under the new address, and has the new page's.
struct EditDuringCheck {
    const char* name;
    const char* stalled; // the page checked when the edit comes
    std::function<void(CLinkManager& registry, LinkRecord& entry, const LoopbackServer& server)>
        edit;
    std::vector<std::string> recorded;
};

void PrintTo(const EditDuringCheck& row, std::ostream* os) {
    *os << row.name;
}

class CourierEdit : public CourierFixture, public testing::WithParamInterface<EditDuringCheck> {};

TEST_P(CourierEdit, HistoryHasOnlyChecksOfTheAddressChecked) {
    const std::int32_t id = Add(GetParam().stalled);
    MakeList();
    registry->Start();
    ASSERT_TRUE(WaitProcessing([&] { return list->IsBeingChecked(id); }, 10s));
    LinkRecord entry = registry->GetLink(id);
    GetParam().edit(*registry, entry, server);
    stall.Release();
    stallLinked.Release();
    ASSERT_TRUE(WaitIdle());
    journal->Drain(); // the history is written on the journal's thread
    EXPECT_EQ(Recorded(), GetParam().recorded);
    registry->Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CourierEdit,
    testing::Values(
        EditDuringCheck{"site",
                        "/stall",
                        [](CLinkManager& registry, LinkRecord& entry, const LoopbackServer& s) {
                            entry.siteUrl = s.WideUrl("/linked");
                            registry.UpdateLink(entry);
                        },
                        {"/linked OK"}},
        EditDuringCheck{"link",
                        "/stall-linked",
                        [](CLinkManager& registry, LinkRecord& entry, const LoopbackServer&) {
                            entry.linkUrl = L"other.example";
                            registry.UpdateLink(entry);
                        },
                        {"/stall-linked Not Found"}},
        EditDuringCheck{"interval",
                        "/stall-linked",
                        [](CLinkManager& registry, LinkRecord& entry, const LoopbackServer&) {
                            entry.intervalHours = 48;
                            registry.UpdateLink(entry);
                        },
                        {"/stall-linked OK"}},
        EditDuringCheck{"removal",
                        "/stall-linked",
                        [](CLinkManager& registry, LinkRecord& entry, const LoopbackServer&) {
                            registry.RemoveLink(entry.id);
                        },
                        {}}),
    [](const testing::TestParamInfo<EditDuringCheck>& row) { return std::string(row.param.name); });

} // namespace

#include "app/CommandHistory.h"
#include "app/HistoryObserver.h"
#include "core/TextConversion.h"
#include "tests/support/ResultValue.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

LinkRecord Entry(const std::string& site, LinkStatus status) {
    LinkRecord entry;
    entry.siteUrl = FromUtf8(site);
    entry.linkUrl = L"mysite.example";
    entry.status = status;
    entry.lastCheck = 200;
    return entry;
}

// A history with one OK check of each of three pages, and a second
// connection that holds it locked as another program would.
class LockedHistory : public testing::Test {
protected:
    LockedHistory() {
        CVerdictHistory history(File());
        std::vector<RecordedCheck> checks;
        for (const std::string& site : kSites) {
            LinkRecord entry = Entry(site, LinkStatus::Ok);
            entry.lastCheck = 100;
            checks.push_back(RecordOf(entry));
        }
        EXPECT_TRUE(history.Record(checks));
    }
    ~LockedHistory() override { Release(); }

    fs::path File() const { return home.root() / kHistoryFileName; }

    // sql takes the lock: with a rollback journal, BEGIN EXCLUSIVE keeps
    // readers out too; in WAL mode BEGIN IMMEDIATE keeps out writers alone.
    void Hold(const char* sql) {
        ASSERT_EQ(sqlite3_open(File().c_str(), &m_holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_holder, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void Release() {
        if (!m_holder)
            return;
        sqlite3_exec(m_holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_holder);
        m_holder = nullptr;
    }

    // A run with --changes that waits for the lock a few milliseconds.
    CCommandHistory Run() {
        return CCommandHistory(err, true, true, File(),
                               HistoryLimits{1000, std::chrono::milliseconds(20)});
    }
    std::vector<LinkRecord> Entries(LinkStatus status) const {
        std::vector<LinkRecord> entries;
        for (const std::string& site : kSites)
            entries.push_back(Entry(site, status));
        return entries;
    }

    const std::vector<std::string> kSites = {"http://a.example/", "http://b.example/",
                                             "http://c.example/"};
    TempHome home;
    std::ostringstream err;

private:
    sqlite3* m_holder = nullptr;
};

// The lock is let go right after the run first found it: the run does not
// ask again, which would wait out the busy timeout once per entry.
TEST_F(LockedHistory, IsAskedOnceARun) {
    Hold("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE");
    CCommandHistory history = Run();
    std::vector<LinkRecord> entries = Entries(LinkStatus::Unchecked);
    history.Prime(entries);
    Release();
    for (std::size_t i = 0; i < entries.size(); ++i)
        history.Add(i + 1, Entry(kSites[i], LinkStatus::NotFound));

    std::ostringstream said;
    EXPECT_TRUE(history.ReadFailed(said));
    EXPECT_NE(said.str().find("cannot read the history"), std::string::npos) << said.str();
    EXPECT_TRUE(history.Changes().empty()) << "no loss is told as a first check";
}

// What a list check prints, as it prints it.
class PrintedEntries final : public IListCheckObserver {
public:
    void EntryFinished(std::size_t, const LinkRecord&, std::size_t) override {}
    void EntryReady(std::size_t, const LinkRecord& entry) override { printed.push_back(entry); }
    std::vector<LinkRecord> printed;
};

// Another program holds the history while the checks end: each is printed
// as it becomes ready, without waiting for the history, and compared and
// recorded once the other program lets go, within the run's usual wait.
TEST_F(LockedHistory, ChecksArePrintedWhileItIsHeldAndRecordedOnceItIsFree) {
    Hold("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE");
    CCommandHistory history(err, true, true, File(), HistoryLimits{});
    PrintedEntries printer;
    {
        CHistoryObserver observer(printer, history);
        for (std::size_t i = 0; i < kSites.size(); ++i)
            observer.EntryReady(i, Entry(kSites[i], LinkStatus::NotFound));
        EXPECT_EQ(printer.printed.size(), kSites.size());
        Release();
        observer.Drain();
    }
    ASSERT_EQ(history.Changes().size(), kSites.size());
    EXPECT_TRUE(history.AnyLost()) << "each page showed the link last time";
    history.Finish();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(ValueOf(CVerdictHistory(File()).Checks()).size(), 2 * kSites.size());
}

TEST_F(LockedHistory, ThatCanBeReadTellsTheChangesAndWarnsTheyWereNotRecorded) {
    Hold("BEGIN IMMEDIATE");
    CCommandHistory history = Run();
    std::vector<LinkRecord> entries = Entries(LinkStatus::Unchecked);
    history.Prime(entries);
    EXPECT_EQ(entries.front().status, LinkStatus::Ok);
    history.Add(1, Entry(kSites[0], LinkStatus::NotFound));
    history.Add(2, Entry(kSites[1], LinkStatus::Ok));
    history.Finish();
    Release();

    std::ostringstream said;
    EXPECT_FALSE(history.ReadFailed(said));
    ASSERT_EQ(history.Changes().size(), 1u);
    EXPECT_TRUE(history.Changes().front().Lost());
    EXPECT_NE(err.str().find("not recorded"), std::string::npos) << err.str();
    EXPECT_EQ(ValueOf(CVerdictHistory(File()).Checks()).size(), 3u) << "nothing was recorded";
}

} // namespace

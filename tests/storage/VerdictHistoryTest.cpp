#include "storage/VerdictHistory.h"
#include "tests/support/TestChecks.h"

#include "tests/support/FileBytes.h"
#include "tests/support/ResultValue.h"
#include "tests/support/TempHome.h"
#include "tests/support/TmpfsMount.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

RecordedCheck Check(const std::string& site, std::int64_t time, LinkStatus status,
                    const std::string& link = "mysite.example") {
    return TestCheck({.site = site, .link = link, .time = time, .status = status});
}

std::vector<std::int64_t> TimesOf(const std::vector<RecordedCheck>& checks) {
    std::vector<std::int64_t> times;
    for (const RecordedCheck& check : checks)
        times.push_back(check.time);
    return times;
}

class VerdictHistory : public testing::Test {
protected:
    fs::path File() const { return home.root() / kHistoryFileName; }

    // A history as the program wrote it before checks kept their evidence,
    // render and run; rows is run after its tables are made.
    void WriteOldHistory(const std::string& rows) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        const std::string sql = R"(
        CREATE TABLE entries (id INTEGER PRIMARY KEY, site TEXT NOT NULL, link TEXT NOT NULL,
                              UNIQUE (site, link));
        CREATE TABLE checks (id INTEGER PRIMARY KEY, entry INTEGER NOT NULL REFERENCES entries (id),
                             time INTEGER NOT NULL, verdict INTEGER NOT NULL,
                             http_status INTEGER NOT NULL DEFAULT 0,
                             transfer_end TEXT NOT NULL DEFAULT '');
        )" + rows;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    TempHome home;
};

TEST_F(VerdictHistory, ChecksComeBackNewestFirstAndBySite) {
    CVerdictHistory history(File());
    RecordedCheck withEvidence = Check("http://b.example/", 300, LinkStatus::HttpError);
    withEvidence.httpStatus = 404;
    withEvidence.transferEnd = "complete";
    withEvidence.evidence = "HTTP 404, 11 B in 0.01 s, no anchor to mysite.example";
    ASSERT_TRUE(history.Record({Check("http://a.example/", 100, LinkStatus::Ok),
                                Check("http://b.example/", 100, LinkStatus::Ok)}));
    ASSERT_TRUE(history.Record({Check("http://a.example/", 200, LinkStatus::NotFound)}));
    ASSERT_TRUE(history.Record({withEvidence}));

    const std::vector<RecordedCheck> all = ValueOf(history.Checks());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], withEvidence);
    EXPECT_EQ(all[1], Check("http://a.example/", 200, LinkStatus::NotFound));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks("http://a.example/"))),
              (std::vector<std::int64_t>{200, 100}));
    EXPECT_TRUE(ValueOf(history.Checks("http://c.example/")).empty());
    EXPECT_EQ(history.MovedAside(), "");
}

// A history written before checks kept their evidence: its checks stay, and
// new ones keep theirs.
TEST_F(VerdictHistory, OldHistoryGainsEvidenceAndKeepsItsChecks) {
    ASSERT_NO_FATAL_FAILURE(WriteOldHistory(R"(
        CREATE INDEX checks_of_entry ON checks (entry, id);
        INSERT INTO entries VALUES (1, 'http://a.example/', 'mysite.example');
        INSERT INTO checks VALUES (1, 1, 100, 0, 200, 'complete');
    )"));

    CVerdictHistory history(File());
    RecordedCheck kept = Check("http://a.example/", 100, LinkStatus::Ok);
    kept.httpStatus = 200;
    kept.transferEnd = "complete";
    EXPECT_EQ(ValueOf(history.Last("http://a.example/", "mysite.example")), kept);
    RecordedCheck added = Check("http://a.example/", 200, LinkStatus::HttpError);
    added.evidence = "HTTP 429, rate-limited (asked to wait 3600 s)";
    ASSERT_TRUE(history.Record({added}));
    EXPECT_EQ(ValueOf(history.Checks()), (std::vector<RecordedCheck>{added, kept}));
    EXPECT_EQ(history.MovedAside(), "");
}

// The deciding anchor comes back as the check had it, an empty text and
// the anchor's absence included, and so does a page search engines do not
// index; a history written before anchors were kept reads as having none
// (and as indexable), and gains them for new checks.
TEST_F(VerdictHistory, KeepsTheDecidingAnchorAndReadsOldChecksWithout) {
    ASSERT_NO_FATAL_FAILURE(WriteOldHistory(R"(
        ALTER TABLE checks ADD COLUMN evidence TEXT NOT NULL DEFAULT '';
        ALTER TABLE checks ADD COLUMN rendered INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE checks ADD COLUMN render_error TEXT NOT NULL DEFAULT '';
        ALTER TABLE checks ADD COLUMN run INTEGER;
        INSERT INTO entries VALUES (1, 'http://old.example/', 'mysite.example');
        INSERT INTO checks VALUES (1, 1, 100, 0, 200, 'complete',
            'HTTP 200, 1 B in 0.01 s, anchor 1 mysite.example', 0, '', 1);
    )"));
    const auto withAnchor = [](RecordedCheck check, std::optional<DecidingAnchor> anchor) {
        check.anchor = std::move(anchor);
        return check;
    };
    const RecordedCheck named =
        withAnchor(Check("http://a.example/", 200, LinkStatus::NoFollow),
                   DecidingAnchor{"https://mysite.example/", "nofollow", 3, "Mon \"site\" é"});
    RecordedCheck image = withAnchor(Check("http://b.example/", 200, LinkStatus::Ok),
                                     DecidingAnchor{"mysite.example", "", 0, ""});
    image.unindexed = true;
    const RecordedCheck none = Check("http://c.example/", 200, LinkStatus::NotFound);
    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({named, image, none}));
    EXPECT_EQ(ValueOf(history.Last("http://a.example/", "mysite.example")), named);
    EXPECT_EQ(ValueOf(history.Last("http://b.example/", "mysite.example")), image);
    EXPECT_EQ(ValueOf(history.Last("http://c.example/", "mysite.example")), none);
    const std::optional<RecordedCheck> old =
        ValueOf(history.Last("http://old.example/", "mysite.example"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, LinkStatus::Ok);
    EXPECT_EQ(old->evidence, "HTTP 200, 1 B in 0.01 s, anchor 1 mysite.example");
    EXPECT_EQ(old->anchor, std::nullopt);
    EXPECT_FALSE(old->unindexed);
}

TEST_F(VerdictHistory, LastOnLinkPassesOverErrorsAndBlocks) {
    CVerdictHistory history(File());
    const std::string site = "http://a.example/";
    EXPECT_EQ(ValueOf(history.LastOnLink(site, "mysite.example")), std::nullopt);
    ASSERT_TRUE(history.Record({Check(site, 100, LinkStatus::ServerError)}));
    EXPECT_EQ(ValueOf(history.LastOnLink(site, "mysite.example")), std::nullopt);
    ASSERT_TRUE(
        history.Record({Check(site, 200, LinkStatus::Ok), Check(site, 300, LinkStatus::HttpError),
                        Check(site, 400, LinkStatus::ServerError)}));
    EXPECT_EQ(ValueOf(history.LastOnLink(site, "mysite.example")),
              Check(site, 200, LinkStatus::Ok));
    ASSERT_TRUE(history.Record({Check(site, 500, LinkStatus::NoFollow)}));
    EXPECT_EQ(ValueOf(history.LastOnLink(site, "mysite.example")),
              Check(site, 500, LinkStatus::NoFollow));
}

// What the window's worker judges each first loss against: for every
// entry, the check LastOnLink gives it, and none for an entry that was
// never judged on the link.
TEST_F(VerdictHistory, LatestOnLinkIsEveryEntrysLastOnLink) {
    CVerdictHistory history(File());
    const std::string a = "http://a.example/";
    const std::string b = "http://b.example/";
    const std::string c = "http://c.example/";
    ASSERT_TRUE(history.Record({Check(a, 100, LinkStatus::Ok), Check(b, 100, LinkStatus::NotFound),
                                Check(c, 100, LinkStatus::HttpError),
                                Check(a, 100, LinkStatus::NotFound, "other.example")}));
    // Two checks in one second keep the order they were recorded in.
    ASSERT_TRUE(
        history.Record({Check(a, 200, LinkStatus::HttpError), Check(b, 200, LinkStatus::NoFollow),
                        Check(c, 200, LinkStatus::ServerError)}));
    ASSERT_TRUE(history.Record({Check(a, 300, LinkStatus::ServerError)}));

    std::vector<RecordedCheck> onLink = ValueOf(history.LatestOnLink());
    std::ranges::sort(onLink, {},
                      [](const RecordedCheck& check) { return check.site + " " + check.link; });
    EXPECT_EQ(onLink,
              (std::vector<RecordedCheck>{Check(a, 100, LinkStatus::Ok),
                                          Check(a, 100, LinkStatus::NotFound, "other.example"),
                                          Check(b, 200, LinkStatus::NoFollow)}));
    for (const RecordedCheck& check : onLink)
        EXPECT_EQ(ValueOf(history.LastOnLink(check.site, check.link)), check);
    EXPECT_EQ(ValueOf(history.LastOnLink(c, "mysite.example")), std::nullopt);
}

// A history written before checks recorded their render: its checks read
// as not rendered, and new ones keep what the render gave.
TEST_F(VerdictHistory, AFileWithoutRenderColumnsGetsThemAndKeepsItsChecks) {
    ASSERT_NO_FATAL_FAILURE(WriteOldHistory(R"(
        INSERT INTO entries VALUES (1, 'http://old.example/', 'mysite.example');
        INSERT INTO checks VALUES (1, 1, 100, 0, 200, 'complete');
    )"));

    RecordedCheck rendered = Check("http://new.example/", 300, LinkStatus::Ok);
    rendered.rendered = true;
    RecordedCheck failed = Check("http://new.example/", 200, LinkStatus::NotFound);
    failed.renderError = "no browser";
    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({failed}));
    ASSERT_TRUE(history.Record({rendered}));
    const std::vector<RecordedCheck> all = ValueOf(history.Checks());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], rendered);
    EXPECT_EQ(all[1], failed);
    RecordedCheck old = Check("http://old.example/", 100, LinkStatus::Ok);
    old.httpStatus = 200;
    old.transferEnd = "complete";
    EXPECT_EQ(all[2], old);
}

// Checks of a list finish in any order; a run is listed as the list reads,
// whatever the times of its checks.
TEST_F(VerdictHistory, TheChecksOfOneRunComeInTheOrderRecorded) {
    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({Check("http://a.example/", 105, LinkStatus::Ok),
                                Check("http://b.example/", 101, LinkStatus::Ok),
                                Check("http://c.example/", 103, LinkStatus::Ok)}));
    ASSERT_TRUE(history.Record({Check("http://a.example/", 202, LinkStatus::Ok),
                                Check("http://b.example/", 201, LinkStatus::Ok)}));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks())),
              (std::vector<std::int64_t>{202, 201, 105, 101, 103}));
}

// A history written before runs were kept: its checks come newest first,
// and new runs are added above them.
TEST_F(VerdictHistory, AHistoryWithoutRunsIsReadAndExtended) {
    ASSERT_NO_FATAL_FAILURE(WriteOldHistory(R"(
        INSERT INTO entries VALUES (1, 'http://a.example/', 'mysite.example');
        INSERT INTO checks VALUES (1, 1, 100, 0, 200, 'complete'), (2, 1, 90, 2, 200, 'complete');
    )"));

    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({Check("http://a.example/", 300, LinkStatus::Ok),
                                Check("http://b.example/", 200, LinkStatus::Ok)}));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks())), (std::vector<std::int64_t>{300, 200, 90, 100}));
    EXPECT_EQ(history.MovedAside(), "");
}

TEST_F(VerdictHistory, LatestGivesEachEntrysLastCheckAndChecksOfOneEntryAreNewestFirst) {
    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({Check("http://a.example/", 100, LinkStatus::Ok),
                                Check("http://a.example/", 100, LinkStatus::Ok, "other.example"),
                                Check("http://b.example/", 100, LinkStatus::Ok)}));
    // Two checks in one second keep the order they were recorded in.
    ASSERT_TRUE(history.Record({Check("http://a.example/", 200, LinkStatus::NotFound),
                                Check("http://a.example/", 200, LinkStatus::NoFollow)}));

    std::vector<RecordedCheck> latest = ValueOf(history.Latest());
    std::ranges::sort(latest, {}, [](const RecordedCheck& c) { return c.site + " " + c.link; });
    EXPECT_EQ(latest, (std::vector<RecordedCheck>{
                          Check("http://a.example/", 200, LinkStatus::NoFollow),
                          Check("http://a.example/", 100, LinkStatus::Ok, "other.example"),
                          Check("http://b.example/", 100, LinkStatus::Ok)}));
    const std::vector<RecordedCheck> ofA =
        ValueOf(history.ChecksOf("http://a.example/", "mysite.example"));
    ASSERT_EQ(ofA.size(), 3u);
    EXPECT_EQ(ofA[0].status, LinkStatus::NoFollow);
    EXPECT_EQ(ofA[1].status, LinkStatus::NotFound);
    EXPECT_EQ(ofA[2].time, 100);
    EXPECT_TRUE(ValueOf(history.ChecksOf("http://c.example/", "mysite.example")).empty());
}

TEST_F(VerdictHistory, AnEntryIsItsSiteAndLinkTogether) {
    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({Check("http://a.example/", 100, LinkStatus::Ok, "old.example")}));
    ASSERT_TRUE(history.Record({Check("http://a.example/", 200, LinkStatus::NotFound)}));

    EXPECT_EQ(ValueOf(history.Last("http://a.example/", "old.example"))->status, LinkStatus::Ok);
    EXPECT_EQ(ValueOf(history.Last("http://a.example/", "mysite.example"))->time, 200);
    EXPECT_EQ(ValueOf(history.Last("http://a.example/", "other.example")), std::nullopt);
    EXPECT_EQ(ValueOf(history.Last("http://b.example/", "mysite.example")), std::nullopt);
}

TEST_F(VerdictHistory, AddressesAreDataNotStatements) {
    const std::string site = "http://a.example/'); DROP TABLE checks; --";
    CVerdictHistory history(File());
    ASSERT_TRUE(history.Record({Check(site, 100, LinkStatus::Ok)}));
    ASSERT_TRUE(history.Record({Check("http://b.example/", 100, LinkStatus::Ok)}));
    EXPECT_EQ(ValueOf(history.Last(site, "mysite.example"))->site, site);
    EXPECT_EQ(ValueOf(history.Checks()).size(), 2u);
}

struct SinceCase {
    const char* name;
    std::vector<std::pair<std::int64_t, LinkStatus>> checks;
    std::optional<std::int64_t> since;
};

class VerdictHistorySince : public VerdictHistory, public testing::WithParamInterface<SinceCase> {};

TEST_P(VerdictHistorySince, IsTheFirstCheckOfTheLatestVerdictsRun) {
    CVerdictHistory history(File());
    for (const auto& [time, status] : GetParam().checks)
        ASSERT_TRUE(history.Record({Check("http://a.example/", time, status)}));
    // Another entry's checks in between change nothing.
    ASSERT_TRUE(history.Record({Check("http://b.example/", 150, LinkStatus::NotFound)}));
    EXPECT_EQ(ValueOf(history.Since("http://a.example/", "mysite.example")), GetParam().since);
}

constexpr LinkStatus kOk = LinkStatus::Ok;
constexpr LinkStatus kNotFound = LinkStatus::NotFound;

INSTANTIATE_TEST_SUITE_P(
    Runs, VerdictHistorySince,
    testing::Values(SinceCase{"no_history", {}, std::nullopt},
                    SinceCase{"one_check", {{100, kOk}}, 100},
                    SinceCase{"unchanged", {{100, kOk}, {200, kOk}, {300, kOk}}, 100},
                    SinceCase{"lost", {{100, kOk}, {200, kNotFound}, {300, kNotFound}}, 200},
                    SinceCase{"lost_and_back", {{100, kOk}, {200, kNotFound}, {300, kOk}}, 300}),
    [](const testing::TestParamInfo<SinceCase>& row) { return std::string(row.param.name); });

TEST_F(VerdictHistory, KeepsTheNewestChecksOfEachEntryUpToItsLimit) {
    CVerdictHistory history(File(), HistoryLimits{3, std::chrono::milliseconds(1000)});
    ASSERT_TRUE(history.Record({Check("http://b.example/", 1, kOk)}));
    for (std::int64_t time = 10; time < 15; ++time)
        ASSERT_TRUE(history.Record({Check("http://a.example/", time, kOk)}));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks("http://a.example/"))),
              (std::vector<std::int64_t>{14, 13, 12}));

    // One batch longer than the limit keeps only its own newest checks,
    // listed as one run: in the order recorded.
    std::vector<RecordedCheck> batch;
    for (std::int64_t time = 20; time < 25; ++time)
        batch.push_back(Check("http://a.example/", time, kNotFound));
    ASSERT_TRUE(history.Record(batch));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks("http://a.example/"))),
              (std::vector<std::int64_t>{22, 23, 24}));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks("http://b.example/"))), std::vector<std::int64_t>{1});
}

TEST_F(VerdictHistory, MissingFolderIsReportedAndNotCreated) {
    CVerdictHistory history(home.root() / "gone" / kHistoryFileName);
    const Result<> recorded = history.Record({Check("http://a.example/", 100, kOk)});
    EXPECT_FALSE(recorded);
    EXPECT_FALSE(history.Last("http://a.example/", "mysite.example"));
    EXPECT_FALSE(history.Checks());
    EXPECT_NE(recorded.Reason().find("cannot open"), std::string::npos) << recorded.Reason();
    EXPECT_FALSE(fs::exists(home.root() / "gone"));
}

TEST_F(VerdictHistory, LockedBeyondTheTimeoutFailsAndWorksOnceReleased) {
    CVerdictHistory history(File(), HistoryLimits{1000, std::chrono::milliseconds(50)});
    ASSERT_TRUE(history.Record({Check("http://a.example/", 100, kOk)}));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const Result<> recorded = history.Record({Check("http://a.example/", 200, kNotFound)});
    EXPECT_FALSE(recorded);
    EXPECT_NE(recorded.Reason().find("locked"), std::string::npos) << recorded.Reason();

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(history.Record({Check("http://a.example/", 300, kNotFound)}));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks())), (std::vector<std::int64_t>{300, 100}));
}

// A database whose bytes were damaged, as a crash of the disk or a stray
// write might leave it.
struct DamageCase {
    const char* name;
    // Damages the file at path, which holds a history of several pages.
    void (*damage)(const fs::path& path);
};

void OverwriteWithText(const fs::path& path) {
    WriteBytes(path, "this is not a database, whatever its name says\n");
}

void ScrambleEveryPageButTheFirst(const fs::path& path) {
    std::string bytes = ReadBytes(path);
    for (std::size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 13);
    WriteBytes(path, bytes);
}

void RunSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The first check recorded after it never ends.
void AddTriggerThatNeverEnds(const fs::path& path) {
    RunSql(path, "CREATE TRIGGER endless AFTER INSERT ON checks BEGIN "
                 "SELECT count(*) FROM checks a, checks b, checks c, checks d; END");
}

// Every read of the entries never ends.
void ReplaceTableByViewThatNeverEnds(const fs::path& path) {
    RunSql(path, "DROP TABLE entries; CREATE VIEW entries AS "
                 "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                 "SELECT x AS id, 'http://a.example/' AS site, 'mysite.example' AS link FROM n");
}

// Quietly forgets all but the latest check.
void AddTriggerThatForgets(const fs::path& path) {
    RunSql(path, "CREATE TRIGGER forget AFTER INSERT ON checks BEGIN "
                 "DELETE FROM checks WHERE id < new.id; END");
}

class VerdictHistoryDamage : public VerdictHistory, public testing::WithParamInterface<DamageCase> {
protected:
    // A history with enough checks to fill several pages.
    void WriteHistory() {
        CVerdictHistory history(File());
        std::vector<RecordedCheck> batch;
        for (int i = 0; i < 500; ++i)
            batch.push_back(Check("http://site" + std::to_string(i) + ".example/", i, kOk));
        ASSERT_TRUE(history.Record(batch));
    }
};

TEST_P(VerdictHistoryDamage, IsMovedAsideAndANewHistoryStarted) {
    WriteHistory();
    GetParam().damage(File());
    const std::string damaged = ReadBytes(File());

    CVerdictHistory history(File());
    EXPECT_EQ(ValueOf(history.Last("http://site7.example/", "mysite.example")), std::nullopt);
    EXPECT_TRUE(history.Record({Check("http://a.example/", 100, kOk)}));
    EXPECT_EQ(TimesOf(ValueOf(history.Checks())), std::vector<std::int64_t>{100});
    EXPECT_EQ(ReadBytes(home.root() / "history.corrupt-1.sqlite"), damaged);
    EXPECT_NE(history.MovedAside().find("history.corrupt-1.sqlite"), std::string::npos)
        << history.MovedAside();
}

TEST_P(VerdictHistoryDamage, TakesTheFirstFreeNumber) {
    WriteHistory();
    GetParam().damage(File());
    WriteBytes(home.root() / "history.corrupt-1.sqlite", "an earlier one");

    CVerdictHistory history(File());
    EXPECT_TRUE(history.Record({Check("http://a.example/", 100, kOk)}));
    EXPECT_EQ(ReadBytes(home.root() / "history.corrupt-1.sqlite"), "an earlier one");
    EXPECT_TRUE(fs::exists(home.root() / "history.corrupt-2.sqlite"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, VerdictHistoryDamage,
    testing::Values(DamageCase{"not_a_database", OverwriteWithText},
                    DamageCase{"scrambled_pages", ScrambleEveryPageButTheFirst},
                    DamageCase{"trigger_that_never_ends", AddTriggerThatNeverEnds},
                    DamageCase{"view_named_like_a_table", ReplaceTableByViewThatNeverEnds},
                    DamageCase{"extra_trigger", AddTriggerThatForgets}),
    [](const testing::TestParamInfo<DamageCase>& row) { return std::string(row.param.name); });

// Whatever the file makes a statement do, the operation ends in its time:
// here an ordinary read of a large history, given next to none.
TEST_F(VerdictHistory, AnOperationPastItsTimeFailsAndChangesNothing) {
    std::vector<RecordedCheck> batch;
    for (int i = 0; i < 5000; ++i)
        batch.push_back(Check("http://site" + std::to_string(i) + ".example/", i, kOk));
    ASSERT_TRUE(CVerdictHistory(File()).Record(batch));

    CVerdictHistory hurried(File(), HistoryLimits{.busyTimeout = std::chrono::milliseconds(0),
                                                  .runTimeout = std::chrono::milliseconds(0)});
    const Result<std::vector<RecordedCheck>> checks = hurried.Checks();
    ASSERT_FALSE(checks);
    EXPECT_EQ(checks.Reason(), "the history took too long to answer and was left alone");
    EXPECT_FALSE(hurried.Record(batch));
    EXPECT_EQ(hurried.MovedAside(), "");

    EXPECT_EQ(ValueOf(CVerdictHistory(File()).Checks()).size(), 5000u);
}

TEST_F(VerdictHistory, ReadOnlyDiskRecordsNothingAndHarmsNothing) {
    TmpfsMount disk(home.root() / "disk", 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const fs::path file = home.root() / "disk" / kHistoryFileName;
    {
        CVerdictHistory history(file);
        ASSERT_TRUE(history.Record({Check("http://a.example/", 100, kOk)}));
    }
    const std::string before = ReadBytes(file);
    ASSERT_TRUE(disk.MakeReadOnly());

    CVerdictHistory history(file);
    const Result<> recorded = history.Record({Check("http://a.example/", 200, kNotFound)});
    EXPECT_FALSE(recorded);
    EXPECT_FALSE(recorded.Reason().empty());
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(FolderNames(home.root() / "disk"), std::set<std::string>{kHistoryFileName});
}

TEST_F(VerdictHistory, ReadOnlyEmptyDiskRecordsNothing) {
    TmpfsMount disk(home.root() / "disk", 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.MakeReadOnly());
    CVerdictHistory history(home.root() / "disk" / kHistoryFileName);
    const Result<> recorded = history.Record({Check("http://a.example/", 200, kNotFound)});
    EXPECT_FALSE(recorded);
    const Result<std::optional<RecordedCheck>> last =
        history.Last("http://a.example/", "mysite.example");
    EXPECT_FALSE(last);
    EXPECT_FALSE(recorded.Reason().empty());
    EXPECT_FALSE(last.Reason().empty());
    EXPECT_TRUE(FolderNames(home.root() / "disk").empty());
}

// Two processes, as the window and a cron job, each recording many small
// transactions into the same file at the same time.
TEST_F(VerdictHistory, TwoProcessesRecordAtOnceWithoutLosingAChecks) {
    constexpr int kBatches = 150;
    constexpr int kPerBatch = 4;
    ASSERT_TRUE(CVerdictHistory(File()).Record({Check("http://start.example/", 0, kOk)}));
    std::vector<pid_t> children;
    for (const char* writer : {"http://one.example/", "http://two.example/"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CVerdictHistory history(File());
            bool allRecorded = true;
            for (int batch = 0; batch < kBatches; ++batch) {
                std::vector<RecordedCheck> checks;
                for (int i = 0; i < kPerBatch; ++i) {
                    checks.push_back(Check(writer, batch, kOk));
                    checks.push_back(Check("http://shared.example/", batch, kNotFound));
                }
                allRecorded = history.Record(checks) && allRecorded;
            }
            ::_exit(allRecorded ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CVerdictHistory history(File());
    EXPECT_EQ(ValueOf(history.Checks("http://one.example/")).size(),
              std::size_t{kBatches * kPerBatch});
    EXPECT_EQ(ValueOf(history.Checks("http://two.example/")).size(),
              std::size_t{kBatches * kPerBatch});
    EXPECT_EQ(ValueOf(history.Checks("http://shared.example/")).size(), 1000u);
    EXPECT_EQ(history.MovedAside(), "");
}

} // namespace

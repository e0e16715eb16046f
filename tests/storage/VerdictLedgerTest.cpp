#include "storage/VerdictLedger.h"
#include "tests/support/ResultValue.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr LinkStatus kOk = LinkStatus::Ok;
constexpr LinkStatus kNotFound = LinkStatus::NotFound;
constexpr LinkStatus kNoFollow = LinkStatus::NoFollow;
constexpr LinkStatus kHttpError = LinkStatus::HttpError;
constexpr LinkStatus kServerError = LinkStatus::ServerError;

// Site and link are fixed, so all checks here belong to one entry and differ only in time and
// verdict.
RecordedCheck Check(std::int64_t time, LinkStatus status) {
    RecordedCheck check;
    check.site = "http://a.example/";
    check.link = "mysite.example";
    check.time = time;
    check.status = status;
    return check;
}

// Earlier verdicts of one entry, one run each, then one more check.
struct LedgerCase {
    const char* name;
    std::vector<LinkStatus> earlier;
    LinkStatus now;
    // True also when there is no earlier check to compare with.
    bool changed;
    // Depends on the last check that judged the link, which need not be the previous one.
    bool lost;
};

class VerdictLedgerRule : public testing::TestWithParam<LedgerCase> {
protected:
    // The times start at 100 and rise by one, which keeps them below the 200 of the check under
    // test.
    void RecordEarlier() {
        std::int64_t time = 100;
        for (const LinkStatus status : GetParam().earlier)
            ASSERT_TRUE(ledger.Record({Check(time++, status)}));
    }

    TempHome home;
    CVerdictLedger ledger{home.root() / kHistoryFileName};
};

TEST_P(VerdictLedgerRule, ComparesAsTheCommandDoes) {
    RecordEarlier();
    const auto before = ledger.Compare(Check(200, GetParam().now));
    ASSERT_TRUE(before);
    EXPECT_EQ(IsVerdictChange(before->previous, Check(200, GetParam().now)), GetParam().changed);
    EXPECT_EQ(IsLostLink(before->onLinkBefore, GetParam().now), GetParam().lost);
}

TEST_P(VerdictLedgerRule, EntersAsTheWindowDoes) {
    RecordEarlier();
    const auto note = ledger.Enter(Check(200, GetParam().now));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->lost, GetParam().lost);
    EXPECT_EQ(ValueOf(ledger.History().Last("http://a.example/", "mysite.example")),
              Check(200, GetParam().now));
    // The verdict holds since this check exactly when it changed with it.
    EXPECT_EQ(note->since == 200, GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictLedgerRule,
    testing::Values(
        LedgerCase{"first_check", {}, kOk, true, false},
        LedgerCase{"first_check_not_found", {}, kNotFound, true, false},
        LedgerCase{"still_linked", {kOk}, kOk, false, false},
        LedgerCase{"lost", {kOk}, kNotFound, true, true},
        LedgerCase{"made_nofollow", {kOk}, kNoFollow, true, true},
        LedgerCase{"error_is_no_loss", {kOk}, kHttpError, true, false},
        LedgerCase{"lost_after_an_outage", {kOk, kHttpError}, kNotFound, true, true},
        LedgerCase{"still_gone", {kOk, kNotFound}, kNotFound, false, false},
        LedgerCase{"gone_before_the_outage", {kOk, kNotFound, kHttpError}, kNotFound, true, false},
        LedgerCase{"back", {kNotFound}, kOk, true, false}),
    [](const testing::TestParamInfo<LedgerCase>& row) { return std::string(row.param.name); });

// An entry's checks, one run each, and where the entry stands after them.
struct StandingCase {
    const char* name;
    std::vector<LinkStatus> checks;
    bool lost;
    bool neverFound;
};

class LinkStandingRule : public testing::TestWithParam<StandingCase> {};

// Each check is entered in a history as the window and the command enter
// it: the standing must read the history as the ledger does, check by check.
TEST_P(LinkStandingRule, ReadsTheChecksAsTheLedgerDoes) {
    TempHome home;
    CVerdictLedger ledger{home.root() / kHistoryFileName};
    LinkStanding standing;
    bool toldLost = false; // the ledger told a loss, and the page has not shown the link since
    std::int64_t time = 100;
    for (const LinkStatus status : GetParam().checks) {
        const auto before = ledger.Compare(Check(time, status));
        ASSERT_TRUE(before);
        if (IsVerdictChange(before->previous, Check(time, status))) {
            EXPECT_EQ(before->onLinkBefore, standing.onLink) << time;
        }
        const auto note = ledger.Enter(Check(time++, status));
        ASSERT_TRUE(note);
        if (note->lost)
            toldLost = true;
        else if (status == kOk)
            toldLost = false;
        standing = StandingAfter(standing, status);
    }
    EXPECT_EQ(standing.lost, GetParam().lost);
    EXPECT_EQ(toldLost, GetParam().lost) << "the ledger's own word";
    EXPECT_EQ(IsNeverFound(standing), GetParam().neverFound);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, LinkStandingRule,
    testing::Values(
        StandingCase{"no_checks", {}, false, false}, StandingCase{"linked", {kOk}, false, false},
        StandingCase{"lost", {kOk, kNotFound}, true, false},
        StandingCase{"made_nofollow", {kOk, kNoFollow}, true, false},
        StandingCase{"lost_through_an_outage", {kOk, kServerError, kNotFound}, true, false},
        StandingCase{
            "still_lost_after_an_outage", {kOk, kNotFound, kHttpError, kNotFound}, true, false},
        StandingCase{"lost_and_now_unreachable", {kOk, kNotFound, kHttpError}, true, false},
        StandingCase{"found_again", {kOk, kNotFound, kOk}, false, false},
        StandingCase{"only_an_outage", {kOk, kHttpError}, false, false},
        StandingCase{"never_found", {kNotFound}, false, true},
        StandingCase{"never_found_between_errors",
                     {kHttpError, kNotFound, kServerError, kNotFound},
                     false,
                     true},
        StandingCase{"nofollow_then_gone", {kNoFollow, kNotFound}, false, false},
        StandingCase{"made_nofollow_then_gone", {kOk, kNoFollow, kNotFound}, true, false},
        StandingCase{"nofollow_again", {kOk, kNotFound, kNoFollow}, true, false},
        StandingCase{"gone_then_nofollow", {kNotFound, kNoFollow}, false, false},
        StandingCase{"never_reached", {kHttpError}, false, false}),
    [](const testing::TestParamInfo<StandingCase>& row) { return std::string(row.param.name); });

RecordedCheck Check(std::int64_t time, LinkStatus status, std::optional<DecidingAnchor> anchor) {
    RecordedCheck check = Check(time, status);
    check.anchor = std::move(anchor);
    return check;
}

const DecidingAnchor kHome{"https://mysite.example/", "", 0, "My site"};

DecidingAnchor Changed(auto change) {
    DecidingAnchor anchor = kHome;
    change(anchor);
    return anchor;
}

// One recorded check, then one more of the same entry.
struct AnchorCase {
    const char* name;
    LinkStatus before;
    std::optional<DecidingAnchor> beforeAnchor;
    LinkStatus now;
    std::optional<DecidingAnchor> nowAnchor;
    bool changed;
};

class AnchorChangeRule : public testing::TestWithParam<AnchorCase> {
protected:
    TempHome home;
    CVerdictLedger ledger{home.root() / kHistoryFileName};
};

// A new anchor under the same verdict is news, but the link is still there:
// no loss, and the verdict still holds since the first check.
TEST_P(AnchorChangeRule, IsAChangeButNoLoss) {
    const AnchorCase& c = GetParam();
    ASSERT_TRUE(ledger.Record({Check(100, c.before, c.beforeAnchor)}));
    const RecordedCheck now = Check(200, c.now, c.nowAnchor);
    const auto before = ledger.Compare(now);
    ASSERT_TRUE(before);
    ASSERT_TRUE(before->previous);
    EXPECT_EQ(before->previous->anchor, c.beforeAnchor) << "read back as recorded";
    EXPECT_EQ(IsVerdictChange(before->previous, now), c.changed);
    EXPECT_EQ(IsAnchorChange(*before->previous, now), c.changed);
    const auto note = ledger.Enter(now);
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->lost);
    EXPECT_EQ(note->since, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, AnchorChangeRule,
    testing::Values(
        AnchorCase{"same_anchor", kOk, kHome, kOk, kHome, false},
        AnchorCase{"text_changed", kOk, kHome, kOk,
                   Changed([](DecidingAnchor& a) { a.text = "Cheap pills"; }), true},
        AnchorCase{"text_gone", kOk, kHome, kOk, Changed([](DecidingAnchor& a) { a.text = ""; }),
                   true},
        AnchorCase{"href_changed", kOk, kHome, kOk,
                   Changed([](DecidingAnchor& a) { a.href = "https://mysite.example"; }), true},
        AnchorCase{"rel_changed", kNoFollow, Changed([](DecidingAnchor& a) { a.rel = "nofollow"; }),
                   kNoFollow, Changed([](DecidingAnchor& a) { a.rel = "nofollow ugc"; }), true},
        // Another anchor added above it moves it, and changes nothing about it.
        AnchorCase{"moved_down_the_page", kOk, kHome, kOk,
                   Changed([](DecidingAnchor& a) { a.index = 7; }), false},
        AnchorCase{"recorded_before_anchors_were_kept", kOk, std::nullopt, kOk, kHome, false}),
    [](const testing::TestParamInfo<AnchorCase>& row) { return std::string(row.param.name); });

// A verdict that changes with its anchor is the verdict's change.
TEST(VerdictLedger, AnAnchorChangeIsOnlyAboutTheSameVerdict) {
    const RecordedCheck before = Check(100, kOk, kHome);
    const RecordedCheck after =
        Check(200, kNoFollow, Changed([](DecidingAnchor& a) { a.rel = "nofollow"; }));
    EXPECT_TRUE(IsVerdictChange(before, after));
    EXPECT_FALSE(IsAnchorChange(before, after));
}

TEST(VerdictLedger, AnswersNothingWhenTheHistoryCannotBeUsed) {
    TempHome home;
    CVerdictLedger ledger(home.root() / "gone" / kHistoryFileName);
    EXPECT_FALSE(ledger.Compare(Check(100, kOk)));
    EXPECT_FALSE(ledger.Enter(Check(100, kOk)));
}

// Another program holds the write lock: the history can be read but not
// written, so no loss is told that the next check would tell again.
TEST(VerdictLedger, TellsNoLossItCouldNotRecord) {
    TempHome home;
    const fs::path file = home.root() / kHistoryFileName;
    CVerdictLedger ledger(file, HistoryLimits{1000, std::chrono::milliseconds(20)});
    ASSERT_TRUE(ledger.Record({Check(100, kOk)}));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    // An immediate transaction takes the write lock but still lets other connections read, so
    // Compare works while Enter fails after its 20 ms wait.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto before = ledger.Compare(Check(200, kNotFound));
    const auto note = ledger.Enter(Check(200, kNotFound));
    // The lock is released before the assertions, so a failing one cannot leave it held.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(before);
    EXPECT_TRUE(IsLostLink(before->onLinkBefore, kNotFound));
    EXPECT_FALSE(note);
    // The check at 200 was not stored, so this one is again compared with the Ok at 100 and the
    // loss is still news.
    const auto again = ledger.Enter(Check(300, kNotFound));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->lost) << "told once it is recorded";
}

// Which links a whole history holds as lost, checks given newest first as
// the history lists them: each entry's checks in order, two entries apart.
TEST(HistoryLosses, AreTheLinksNoLaterCheckShowedAgain) {
    const auto check = [](const char* site, std::int64_t time, LinkStatus status) {
        RecordedCheck recorded = Check(time, status);
        recorded.site = site;
        return recorded;
    };
    const HistoryLosses losses = LossesIn({
        check("http://a.example/", 50, kServerError), // lost, then an outage
        check("http://a.example/", 40, kNotFound),
        check("http://a.example/", 30, kOk),
        check("http://b.example/", 45, kOk), // lost, then shown again
        check("http://b.example/", 35, kNotFound),
        check("http://b.example/", 25, kOk),
        check("http://c.example/", 20, kNotFound), // never shown: nothing to lose
        check("http://d.example/", 15, kNoFollow), // made No Follow
        check("http://d.example/", 10, kOk),
    });
    const std::string link = Check(0, kOk).link;
    EXPECT_EQ(losses, (HistoryLosses{{{"http://a.example/", link}, 40},
                                     {{"http://d.example/", link}, 15}}));
}

} // namespace

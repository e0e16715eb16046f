#include "ui/VerdictJournal.h"
#include "tests/support/TestRecords.h"

#include "core/EntryText.h"
#include "core/EvidenceText.h"
#include "engine/LinkManager.h"
#include "tests/support/TempHome.h"
#include "tests/ui/FakeNotifier.h"
#include "ui/LinkReportCtrl.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr LinkStatus kOk = LinkStatus::Ok;
constexpr LinkStatus kNotFound = LinkStatus::NotFound;
constexpr LinkStatus kNoFollow = LinkStatus::NoFollow;

LinkRecord Checked(LinkStatus status, std::int64_t time,
                   const std::wstring& site = L"http://blog.example/post") {
    return TestEntry({.id = 1, .site = site, .status = status, .lastCheck = time});
}

class VerdictJournal : public testing::Test {
protected:
    std::unique_ptr<CVerdictJournal> MakeJournal(const fs::path& file) {
        return std::make_unique<CVerdictJournal>(file, std::make_unique<FakeNotifier>(shown));
    }
    fs::path File() const { return home.root() / "history.sqlite"; }

    TempHome home;
    QStringList shown;
};

TEST_F(VerdictJournal, TellsOncePerLossOfALinkThatWasThere) {
    const auto journal = MakeJournal(File());
    journal->Finished(Checked(kNotFound, 100));
    journal->Finished(Checked(kOk, 200));
    EXPECT_TRUE(shown.isEmpty()) << "neither a first check nor a found link is news";

    journal->Finished(Checked(kNotFound, 300));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "Link lost: http://blog.example/post no longer links to mysite.example. "
                        "It shows: Not Found");

    journal->Finished(Checked(kNotFound, 400));
    journal->Finished(Checked(kNoFollow, 500));
    EXPECT_EQ(shown.size(), 1) << "still lost, in whatever way";

    journal->Finished(Checked(kOk, 600));
    journal->Finished(Checked(kNoFollow, 700));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].endsWith("It shows: No Follow")) << shown[1].toStdString();
}

TEST_F(VerdictJournal, AnOutageIsNoLossButALinkGoneAfterItIs) {
    const auto journal = MakeJournal(File());
    journal->Finished(Checked(kOk, 100));
    journal->Finished(Checked(LinkStatus::ServerError, 200));
    journal->Finished(Checked(LinkStatus::HttpError, 300));
    EXPECT_TRUE(shown.isEmpty()) << "a page that cannot be had says nothing about the link";
    journal->Finished(Checked(kOk, 400));
    journal->Finished(Checked(LinkStatus::HttpError, 500));
    journal->Finished(Checked(kNotFound, 600));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith("It shows: Not Found")) << shown[0].toStdString();
}

TEST_F(VerdictJournal, RemembersTheLastVerdictAcrossRestarts) {
    MakeJournal(File())->Finished(Checked(kOk, 100));
    MakeJournal(File())->Finished(Checked(kNotFound, 200));
    EXPECT_EQ(shown.size(), 1);
    MakeJournal(File())->Finished(Checked(kNotFound, 300));
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(VerdictJournal, AnEditedAddressIsANewEntry) {
    const auto journal = MakeJournal(File());
    journal->Finished(Checked(kOk, 100));
    journal->Finished(Checked(kNotFound, 200, L"http://blog.example/moved"));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(VerdictJournal, UnusableHistoryTellsNothingAndSaysNoTime) {
    const auto journal = MakeJournal(home.root() / "missing" / "history.sqlite");
    EXPECT_EQ(journal->Finished(Checked(kOk, 100)), std::nullopt);
    EXPECT_EQ(journal->Finished(Checked(kNotFound, 200)), std::nullopt);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(VerdictJournal, StatusTooltipSaysSinceWhenTheVerdictHolds) {
    CLinkManager registry;
    CLinkReportCtrl list(registry);
    registry.AddLink(Checked(LinkStatus::Unchecked, 0));
    list.Initialize();
    const auto journal = MakeJournal(File());
    list.SetJournal(journal.get());
    const int status = list.StatusColumn();
    EXPECT_EQ(list.GetToolTipText(0, status), "");

    const auto check = [&](LinkStatus verdict, std::int64_t time) {
        registry.UpdateLink(Checked(verdict, time));
        list.OnLinkChecked(registry.GetLink(1), journal->Record(registry.GetLink(1)));
    };
    const std::int64_t day = 86400;
    check(kOk, 1000 * day);
    check(kNotFound, 1001 * day);
    check(kNotFound, 1002 * day);
    EXPECT_EQ(list.GetToolTipText(0, status).toStdString(),
              "Not Found\nsince " + CheckTimeText(1001 * day));
    check(kOk, 1003 * day);
    EXPECT_EQ(list.GetToolTipText(0, status).toStdString(),
              "OK\nsince " + CheckTimeText(1003 * day));
    EXPECT_EQ(shown.size(), 1);

    // A check that kept its evidence tells it in place of the verdict.
    LinkRecord withEvidence = Checked(kOk, 1004 * day);
    withEvidence.evidence = CheckEvidence{};
    withEvidence.evidence->httpStatus = 200;
    registry.UpdateLink(withEvidence);
    list.OnLinkChecked(withEvidence, journal->Record(withEvidence));
    const std::string evidence = EvidenceText(*withEvidence.evidence, "mysite.example");
    EXPECT_EQ(list.GetToolTipText(0, status).toStdString(),
              evidence + "\nsince " + CheckTimeText(1003 * day));
}

} // namespace

// The main window end to end: the real window over a registry and list file
// of its own, a fixture list in a temporary home and pages on a loopback
// server.
#include "ui/TessarinDlg.h"
#include "core/EntryText.h"
#include "engine/LinkManager.h"
#include "storage/LinkListFile.h"
#include "storage/VerdictHistory.h"
#include "storage/WindowPlacement.h"
#include "tests/support/CommandRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileLists.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RequestCrowd.h"
#include "tests/support/StallingPage.h"
#include "tests/support/TestChecks.h"
#include "tests/support/TestRecords.h"
#include "tests/support/WidgetWaits.h"
#include "tests/support/WindowHome.h"
#include "ui/AboutDlg.h"
#include "ui/CheckSettings.h"
#include "ui/CheckSettingsDlg.h"
#include "ui/EntryHistoryDlg.h"
#include "ui/ExtBannerCtrl.h"
#include "ui/HistoryStrip.h"
#include "ui/LinkEditorDlg.h"
#include "ui/LinkReportCtrl.h"
#include "ui/ListFilterBar.h"
#include "ui/MakerInfo.h"
#include "ui/UserGuide.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits until the History dialog has what it asked the history for.
bool Answered(CEntryHistoryDlg& view) {
    return QTest::qWaitFor([&] { return view.State().text() != "Reading the history..."; }, 10000);
}

const fs::path kFixtures = UI_FIXTURES;

// Counts the saves of the list file: each one renames a finished temporary
// file over it. The temporary's side of each rename is watched too, because
// the kernel merges identical events that follow each other.
class SaveCounter {
public:
    SaveCounter() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(m_fd, WindowListPath().parent_path().c_str(),
                          IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~SaveCounter() { ::close(m_fd); }

    int Count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<inotify_event*>(p);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 &&
                    WindowListPath().filename() == event->name)
                    ++m_count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

void ClickOk(CLinkEditorDlg& dlg) {
    QTest::mouseClick(dlg.findChild<QPushButton*>("ok"), Qt::LeftButton);
}

const QRegularExpression kCheckTime(QStringLiteral(R"(^\d{4}-\d\d-\d\d  \d\d:\d\d:\d\d$)"));

class TessarinDlgTest : public testing::Test {
protected:
    void SetUp() override {
        server.Page("/ok",
                    R"(<html><body><a href="http://www.mysite.example/">us</a></body></html>)");
        server.Page("/nofollow",
                    R"(<html><body><a rel="nofollow" href="mysite.example">us</a></body></html>)");
        server.Page("/moved", R"(<html><body><a href="mysite.example/old">us</a></body></html>)");
        server.Start();

        fs::remove_all(WindowListPath().parent_path());
        fs::create_directories(WindowListPath().parent_path());
        QSettings(QStringLiteral("Quorvane"), QCoreApplication::applicationName()).clear();
        fixture = ReadBytes(kFixtures / "three_sites_lf_two_spaces.xml");
        for (std::size_t at; (at = fixture.find("@PORT@")) != std::string::npos;)
            fixture.replace(at, 6, std::to_string(server.port()));
        WriteBytes(WindowListPath(), fixture);
    }

    void TearDown() override { registry.Stop(); }

    void Open() {
        dlg = std::make_unique<CTessarinDlg>(registry, listFile);
        dlg->SetOpenUrlFunction([this](const QUrl& url) { opened << url; });
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    void Trigger(CTessarinDlg::Command command) { dlg->Action(command)->trigger(); }
    bool Enabled(CTessarinDlg::Command command) { return dlg->Action(command)->isEnabled(); }
    CLinkReportCtrl& List() { return dlg->List(); }
    QString Status(int row) { return List().GetItemText(row, List().StatusColumn()); }
    QString Time(int row) { return List().GetItemText(row, List().LastCheckColumn()); }

    void SelectRows(std::initializer_list<int> rows) {
        List().clearSelection();
        for (const int row : rows) {
            const QRect cell = List().visualRect(List().model()->index(row, 1));
            QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::ControlModifier,
                              cell.center());
        }
    }

    bool AllChecked() {
        for (const LinkRecord& entry : registry.GetLinks()) {
            if (entry.status == LinkStatus::Unchecked)
                return false;
        }
        return true;
    }

    LoopbackServer server;
    std::string fixture;
    CLinkManager registry;
    LinkListFile listFile;
    std::unique_ptr<CTessarinDlg> dlg;
    QList<QUrl> opened;
};

TEST_F(TessarinDlgTest, StartsWithTheFileUncheckedAndTheWorkerStopped) {
    Open();
    EXPECT_EQ(dlg->windowTitle(), "Veltrane");
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(List().GetItemText(0, List().SiteColumn()).toStdString(), server.Url("/ok"));
    EXPECT_EQ(List().GetItemText(2, List().LinkColumn()), "mysite.example");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Status(row), "") << row;
        EXPECT_EQ(Time(row), "") << row;
    }
    QTest::qWait(300);
    EXPECT_FALSE(registry.IsRunning());
    EXPECT_TRUE(Enabled(CTessarinDlg::kStart));
    EXPECT_FALSE(Enabled(CTessarinDlg::kStop));
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
}

struct UnreadableCase {
    const char* name;
    std::string (*text)();
};

class UnreadableListTest : public TessarinDlgTest,
                           public testing::WithParamInterface<UnreadableCase> {};

// The user's entries are not in the window: it says where the file went.
TEST_P(UnreadableListTest, IsKeptAsideAndTheWindowSaysWhere) {
    const std::string text = GetParam().text();
    WriteBytes(WindowListPath(), text);
    Open();
    const fs::path kept = WindowListPath().parent_path() / "tessarin.unreadable-1.xml";
    EXPECT_EQ(ReadBytes(kept), text);
    auto* message = dlg->findChild<QMessageBox*>("unreadableListMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return message->isVisible(); }, 5000));
    EXPECT_TRUE(message->text().contains(QString::fromStdString(kept.string())))
        << message->text().toStdString();
    EXPECT_TRUE(message->text().contains(QString::fromStdString(WindowListPath().string())))
        << message->text().toStdString();
    message->accept();
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableListTest,
    testing::Values(UnreadableCase{"nested_50000_deep", [] { return NestedList(50000); }},
                    UnreadableCase{"cut_off", [] { return std::string("<Tessarins><Tessarin>"); }}),
    [](const testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.name); });

TEST_F(TessarinDlgTest, AReadableListOpensWithoutAMessage) {
    Open();
    QApplication::processEvents();
    EXPECT_EQ(dlg->findChild<QMessageBox*>("unreadableListMessage"), nullptr);
}

// A list file the user made read-only (which holds for root as well, unlike
// a read-only folder): each change fails to save, the window says so once
// with the reason, keeps the change, and saves it with the next change once
// the file can be written again.
TEST_F(TessarinDlgTest, AFailedSaveIsToldAndTheNextChangeSavesAgain) {
    Open();
    const auto writable = fs::status(WindowListPath()).permissions();
    fs::permissions(WindowListPath(), fs::perms::owner_read | fs::perms::group_read);
    SelectRows({0});
    Trigger(CTessarinDlg::kRemove);

    auto* message = dlg->findChild<QMessageBox*>("listNotSavedMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return message->isVisible(); }, 5000));
    EXPECT_TRUE(message->text().contains(QString::fromStdString(WindowListPath().string())))
        << message->text().toStdString();
    EXPECT_TRUE(message->text().contains("the file is read-only")) << message->text().toStdString();
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
    EXPECT_EQ(List().GetItemCount(), 2);

    // A second failure updates the open message instead of opening another.
    SelectRows({0});
    Trigger(CTessarinDlg::kRemove);
    EXPECT_EQ(dlg->findChildren<QMessageBox*>("listNotSavedMessage").size(), 1);
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
    message->accept();

    fs::permissions(WindowListPath(), writable);
    QGuiApplication::clipboard()->setText("https://a.example/\n");
    dlg->SetAskLinkFunction([](const QString&) { return QStringLiteral("mysite.example"); });
    dlg->SetMessageFunction([](const QString&, const QString&, bool) {});
    Trigger(CTessarinDlg::kPaste);
    LinkListFile saved;
    ASSERT_TRUE(saved.Load(WindowListPath()));
    ASSERT_EQ(saved.Entries()->size(), 2u);
    EXPECT_EQ(saved.Entries()->at(0).siteUrl, server.WideUrl("/moved"));
    EXPECT_EQ(saved.Entries()->at(1).siteUrl, L"https://a.example/");
    for (const QMessageBox* box : dlg->findChildren<QMessageBox*>("listNotSavedMessage"))
        EXPECT_FALSE(box->isVisible());
}

TEST_F(TessarinDlgTest, NoFileStartsEmptyAndTheFirstAddCreatesIt) {
    fs::remove(WindowListPath());
    Open();
    EXPECT_EQ(List().GetItemCount(), 0);
    WhenModal<CLinkEditorDlg>([](CLinkEditorDlg& editor) {
        editor.findChild<QLineEdit*>("siteUrl")->setText("http://blog.example/post");
        editor.findChild<QLineEdit*>("linkUrl")->setText("mysite.example");
        ClickOk(editor);
    });
    Trigger(CTessarinDlg::kAdd);
    EXPECT_EQ(ReadBytes(WindowListPath()), "<Tessarins>\r\n"
                                           "    <Tessarin>\r\n"
                                           "        <Site>http://blog.example/post</Site>\r\n"
                                           "        <Link>mysite.example</Link>\r\n"
                                           "        <Interval>12</Interval>\r\n"
                                           "        <Enabled>YES</Enabled>\r\n"
                                           "    </Tessarin>\r\n"
                                           "</Tessarins>\r\n");
}

// Add and Edit hand the dialog the window's list: the site and link of
// another row are refused naming it, and the dialog stays open to correct
// them.
TEST_F(TessarinDlgTest, AddAndEditRefuseTheSiteAndLinkOfAnotherRow) {
    Open();
    const QString nofollow = QString::fromStdString(server.Url("/nofollow"));
    QStringList told;
    bool stayedOpen = false;
    WhenModal<CLinkEditorDlg>([&](CLinkEditorDlg& editor) {
        editor.SetMessageFunction([&](QWidget*, const QString& text) { told << text; });
        editor.findChild<QLineEdit*>("siteUrl")->setText(nofollow);
        editor.findChild<QLineEdit*>("linkUrl")->setText("mysite.example");
        ClickOk(editor);
        stayedOpen = editor.isVisible();
        editor.findChild<QLineEdit*>("siteUrl")->setText("blog.example/post ");
        ClickOk(editor);
    });
    Trigger(CTessarinDlg::kAdd);
    EXPECT_EQ(told, QStringList{"The site and link are already in the list as row 2."});
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(registry.GetLinks().size(), 4u);
    EXPECT_EQ(registry.GetLinks().back().siteUrl, L"http://blog.example/post");

    told.clear();
    SelectRows({0});
    WhenModal<CLinkEditorDlg>([&](CLinkEditorDlg& editor) {
        editor.SetMessageFunction([&](QWidget*, const QString& text) { told << text; });
        editor.findChild<QLineEdit*>("siteUrl")->setText(nofollow);
        ClickOk(editor);
        editor.reject();
    });
    Trigger(CTessarinDlg::kEdit);
    EXPECT_EQ(told, QStringList{"The site and link are already in the list as row 2."});
    EXPECT_EQ(registry.GetLinks().front().siteUrl, server.WideUrl("/ok"));
}

TEST_F(TessarinDlgTest, StartChecksEveryEntryAndShowsVerdictAndTime) {
    Open();
    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor(
        [&] { return !Status(0).isEmpty() && !Status(1).isEmpty() && !Status(2).isEmpty(); }));
    EXPECT_EQ(Status(0), "OK");
    EXPECT_EQ(Status(1), "No Follow");
    EXPECT_EQ(Status(2), "Not Found");
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(kCheckTime.match(Time(row)).hasMatch()) << Time(row).toStdString();
}

TEST_F(TessarinDlgTest, StartAndStopFollowTheWorkersRunningFlag) {
    Open();
    QToolButton* startButton = qobject_cast<QToolButton*>(
        dlg->findChild<QToolBar*>("toolBar")->widgetForAction(dlg->Action(CTessarinDlg::kStart)));
    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] { return Enabled(CTessarinDlg::kStop); }));
    EXPECT_FALSE(Enabled(CTessarinDlg::kStart));
    EXPECT_FALSE(startButton->isEnabled());

    Trigger(CTessarinDlg::kStop);
    EXPECT_FALSE(registry.IsRunning());
    EXPECT_TRUE(Enabled(CTessarinDlg::kStart));
    EXPECT_FALSE(Enabled(CTessarinDlg::kStop));
    EXPECT_TRUE(startButton->isEnabled());
}

// Which entries a refresh command checks again, with every entry checked
// ten seconds ago and far from due.
struct RefreshCase {
    const char* name;
    CTessarinDlg::Command command;
    std::vector<int> selected;
    std::set<int> rechecked;
};

class RefreshTest : public TessarinDlgTest, public testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshTest, RechecksOnlyWhatTheCommandNamesAndStartsTheWorker) {
    Open();
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) - 10;
    for (LinkRecord entry : registry.GetLinks()) {
        entry.lastCheck = before;
        entry.status = LinkStatus::NotFound;
        registry.UpdateLink(entry);
    }
    List().clearSelection();
    for (const int row : GetParam().selected)
        SelectRows({row});
    SaveCounter saves;

    Trigger(GetParam().command);
    ASSERT_TRUE(WaitFor([&] { return registry.IsRunning(); }));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<LinkRecord> now = registry.GetLinks();
        for (const int row : GetParam().rechecked) {
            if (now[row].lastCheck == before)
                return false;
        }
        return true;
    }));
    QTest::qWait(300); // time for a wrong check to happen
    const std::vector<LinkRecord> after = registry.GetLinks();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(after[row].lastCheck != before, GetParam().rechecked.count(row) == 1) << row;
    }
    EXPECT_EQ(saves.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefreshTest,
    testing::Values(RefreshCase{"RefreshAll", CTessarinDlg::kRefreshAll, {}, {0, 1, 2}},
                    RefreshCase{"RefreshSelected", CTessarinDlg::kRefresh, {1}, {1}},
                    RefreshCase{"RefreshNothingSelected", CTessarinDlg::kRefresh, {}, {}}),
    [](const testing::TestParamInfo<RefreshCase>& row) { return row.param.name; });

TEST_F(TessarinDlgTest, AddWithOkAppendsTheEntryAndSavesCancelChangesNothing) {
    Open();
    {
        SaveCounter saves;
        WhenModal<CLinkEditorDlg>([](CLinkEditorDlg& editor) {
            editor.findChild<QLineEdit*>("siteUrl")->setText("http://new.example/");
            editor.reject();
        });
        Trigger(CTessarinDlg::kAdd);
        EXPECT_EQ(List().GetItemCount(), 3);
        EXPECT_EQ(saves.Count(), 0);
        EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
    }
    SaveCounter saves;
    WhenModal<CLinkEditorDlg>([](CLinkEditorDlg& editor) {
        editor.findChild<QLineEdit*>("siteUrl")->setText("http://new.example/");
        editor.findChild<QLineEdit*>("linkUrl")->setText("mysite.example");
        editor.findChild<QLineEdit*>("interval")->setText("6");
        editor.findChild<QCheckBox*>("enabled")->setChecked(false);
        ClickOk(editor);
    });
    Trigger(CTessarinDlg::kAdd);
    ASSERT_EQ(List().GetItemCount(), 4);
    EXPECT_EQ(List().GetItemText(3, List().NumberColumn()), "4");
    EXPECT_EQ(List().GetItemText(3, List().SiteColumn()), "http://new.example/");
    EXPECT_EQ(saves.Count(), 1);
    const std::string saved = ReadBytes(WindowListPath());
    EXPECT_NE(saved.find("    <Tessarin>\r\n"
                         "        <Site>http://new.example/</Site>\r\n"
                         "        <Link>mysite.example</Link>\r\n"
                         "        <Interval>6</Interval>\r\n"
                         "        <Enabled>NO</Enabled>\r\n"
                         "    </Tessarin>\r\n"
                         "</Tessarins>\r\n"),
              std::string::npos)
        << saved;
}

TEST_F(TessarinDlgTest, EditOfAnAddressLeavesTheEntryUncheckedWhateverCameMeanwhile) {
    Open();
    SelectRows({0});
    const LinkRecord atOpening = registry.GetLinks()[0];
    ASSERT_EQ(atOpening.status, LinkStatus::Unchecked);
    SaveCounter saves;
    WhenModal<CLinkEditorDlg>([this](CLinkEditorDlg& editor) {
        // The worker checks the entry while the user types.
        registry.Start();
        EXPECT_TRUE(WaitFor([&] { return AllChecked(); }));
        registry.Stop();
        editor.findChild<QLineEdit*>("linkUrl")->setText("othersite.example");
        ClickOk(editor);
    });
    Trigger(CTessarinDlg::kEdit);

    LinkRecord expected = atOpening;
    expected.linkUrl = L"othersite.example";
    EXPECT_EQ(registry.GetLinks()[0], expected);
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(List().GetItemText(0, List().LinkColumn()), "othersite.example");
    EXPECT_EQ(registry.GetLinks()[1].status, LinkStatus::NoFollow);
    EXPECT_EQ(saves.Count(), 1);
    EXPECT_NE(ReadBytes(WindowListPath()).find("<Link>othersite.example</Link>"),
              std::string::npos);
}

// A verdict is about one page and one link: changing either address makes
// the entry unchecked and due; other changes keep verdict and time.
struct EditCase {
    const char* name;
    const char* field; // object name of the editor's field
    const char* text;  // typed into it; empty: the check box is toggled
    bool keepsVerdict;
};

class EditVerdictTest : public TessarinDlgTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditVerdictTest, AnAddressChangeClearsTheVerdictOtherChangesKeepIt) {
    Open();
    LinkRecord checked = registry.GetLinks()[0];
    checked.status = LinkStatus::Ok;
    checked.lastCheck = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    List().UpdateEntry(checked);
    ASSERT_FALSE(Time(0).isEmpty());
    SelectRows({0});
    WhenModal<CLinkEditorDlg>([](CLinkEditorDlg& editor) {
        if (*GetParam().text)
            editor.findChild<QLineEdit*>(GetParam().field)->setText(GetParam().text);
        else
            editor.findChild<QCheckBox*>(GetParam().field)->toggle();
        ClickOk(editor);
    });
    Trigger(CTessarinDlg::kEdit);

    const LinkRecord after = registry.GetLinks()[0];
    if (GetParam().keepsVerdict) {
        EXPECT_EQ(after.status, LinkStatus::Ok);
        EXPECT_EQ(after.lastCheck, checked.lastCheck);
    } else {
        EXPECT_EQ(after.status, LinkStatus::Unchecked);
        EXPECT_EQ(after.lastCheck, 0);
        EXPECT_EQ(Status(0), "");
        EXPECT_EQ(Time(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EditVerdictTest,
    testing::Values(EditCase{"site_address", "siteUrl", "http://other.example/", false},
                    EditCase{"link_address", "linkUrl", "othersite.example", false},
                    EditCase{"interval", "interval", "48", true},
                    EditCase{"enabled", "enabled", "", true}),
    [](const testing::TestParamInfo<EditCase>& row) { return std::string(row.param.name); });

TEST_F(TessarinDlgTest, DoubleClickOnARowOpensEditForIt) {
    Open();
    QString shownSite;
    WhenModal<CLinkEditorDlg>([&](CLinkEditorDlg& editor) {
        shownSite = editor.findChild<QLineEdit*>("siteUrl")->text();
        editor.reject();
    });
    const QRect cell = List().visualRect(List().model()->index(1, 1));
    // As a mouse sends it: a click, then the second press as a double-click.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitFor([&] { return !shownSite.isEmpty(); }));
    EXPECT_EQ(shownSite.toStdString(), server.Url("/nofollow"));
}

TEST_F(TessarinDlgTest, SortedAndFilteredRowsStillNameTheirEntries) {
    Open();
    QHeaderView* header = List().horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(List().SiteColumn()) + 5, header->height() / 2));
    // By site: /moved, /nofollow, /ok.
    QString shownSite;
    WhenModal<CLinkEditorDlg>([&](CLinkEditorDlg& editor) {
        shownSite = editor.findChild<QLineEdit*>("siteUrl")->text();
        editor.reject();
    });
    const QRect first = List().visualRect(List().model()->index(0, 1));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(WaitFor([&] { return !shownSite.isEmpty(); }));
    EXPECT_EQ(shownSite.toStdString(), server.Url("/moved"));
    SelectRows({2});
    EXPECT_EQ(List().GetSelectedEntry().siteUrl, server.WideUrl("/ok"));

    // Typed into the toolbar's field, in another letter case.
    QTest::keyClicks(&dlg->FilterBar().TextField(), "FOLLOW");
    ASSERT_EQ(List().GetVisibleCount(), 1);
    SelectRows({0});
    Trigger(CTessarinDlg::kRemove);
    ASSERT_EQ(registry.GetLinks().size(), 2U);
    EXPECT_EQ(registry.GetLinks()[0].siteUrl, server.WideUrl("/ok"));
    EXPECT_EQ(registry.GetLinks()[1].siteUrl, server.WideUrl("/moved"));
    EXPECT_EQ(ReadBytes(WindowListPath()).find("/nofollow"), std::string::npos);

    dlg->FilterBar().StatusChoice().setCurrentIndex(2);
    EXPECT_EQ(List().Filter().GetStatusFilter(), StatusFilter::Lost);
}

// Typed into the filter field, Enter goes to the list and Escape clears the
// text; neither ends the window. The list has the focus at first.
TEST_F(TessarinDlgTest, EnterAndEscapeInTheFilterFieldKeepTheWindowOpen) {
    Open();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    EXPECT_EQ(QApplication::focusWidget(), &List());
    QLineEdit& field = dlg->FilterBar().TextField();
    field.setFocus();
    QTest::keyClicks(&field, "ok");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &List());
    EXPECT_EQ(List().GetVisibleCount(), 1);
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(List().GetVisibleCount(), 3);
}

// A check that ends while the dialog is open keeps its verdict when only
// the interval is changed.
TEST_F(TessarinDlgTest, EditOfTheIntervalKeepsAVerdictThatArrivedMeanwhile) {
    Open();
    SelectRows({0});
    WhenModal<CLinkEditorDlg>([this](CLinkEditorDlg& editor) {
        registry.Start();
        EXPECT_TRUE(WaitFor([&] { return AllChecked(); }));
        registry.Stop();
        editor.findChild<QLineEdit*>("interval")->setText("48");
        ClickOk(editor);
    });
    Trigger(CTessarinDlg::kEdit);
    const LinkRecord edited = registry.GetLinks()[0];
    EXPECT_EQ(edited.intervalHours, 48);
    EXPECT_EQ(edited.status, LinkStatus::Ok);
    EXPECT_NE(edited.lastCheck, 0);
    EXPECT_TRUE(edited.evidence);
}

TEST_F(TessarinDlgTest, EditCancelledChangesNothing) {
    Open();
    SelectRows({1});
    SaveCounter saves;
    WhenModal<CLinkEditorDlg>([](CLinkEditorDlg& editor) {
        EXPECT_EQ(editor.findChild<QLineEdit*>("interval")->text(), "24");
        editor.findChild<QLineEdit*>("linkUrl")->setText("othersite.example");
        editor.reject();
    });
    Trigger(CTessarinDlg::kEdit);
    EXPECT_EQ(registry.GetLinks()[1].linkUrl, L"mysite.example");
    EXPECT_EQ(saves.Count(), 0);
}

TEST_F(TessarinDlgTest, EditAndRemoveNeedASelectedEntry) {
    Open();
    EXPECT_FALSE(Enabled(CTessarinDlg::kEdit));
    EXPECT_FALSE(Enabled(CTessarinDlg::kRemove));
    SelectRows({2});
    EXPECT_TRUE(Enabled(CTessarinDlg::kEdit));
    EXPECT_TRUE(Enabled(CTessarinDlg::kRemove));
}

TEST_F(TessarinDlgTest, RemoveOfTwoRowsSavesOnce) {
    Open();
    SelectRows({0, 2});
    SaveCounter saves;
    Trigger(CTessarinDlg::kRemove);
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().GetItemText(0, List().NumberColumn()), "1");
    EXPECT_EQ(List().GetItemText(0, List().SiteColumn()).toStdString(), server.Url("/nofollow"));
    EXPECT_EQ(saves.Count(), 1);
    EXPECT_EQ(ReadBytes(WindowListPath()), "<Tessarins>\r\n"
                                           "    <Tessarin>\r\n"
                                           "        <Site>" +
                                               server.Url("/nofollow") +
                                               "</Site>\r\n"
                                               "        <Link>mysite.example</Link>\r\n"
                                               "        <Interval>24</Interval>\r\n"
                                               "        <Enabled>YES</Enabled>\r\n"
                                               "    </Tessarin>\r\n"
                                               "</Tessarins>\r\n");
}

// Exit and the close box both stop the worker and then write the file.
class CloseTest : public TessarinDlgTest,
                  public testing::WithParamInterface<std::function<void(CTessarinDlg&)>> {};

TEST_P(CloseTest, StopsTheWorkerThenWritesTheFile) {
    // A page that never finishes: the worker is inside a download when the
    // window closes.
    StallingPage slowPage(server, "/slow", {.head = "", .tick = 50ms, .limit = 60s});
    Open();
    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] { return AllChecked(); }));
    LinkRecord slow;
    slow.siteUrl = server.WideUrl("/slow");
    slow.linkUrl = L"mysite.example";
    List().AddEntry(slow);
    QTest::qWait(300);

    SaveCounter saves;
    GetParam()(*dlg);
    EXPECT_FALSE(registry.IsRunning());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(saves.Count(), 1);
    const std::string site = "        <Site>http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(ReadBytes(WindowListPath()), "<Tessarins>\r\n"
                                           "    <Tessarin>\r\n" +
                                               site + "/ok</Site>\r\n" +
                                               "        <Link>mysite.example</Link>\r\n"
                                               "        <Interval>12</Interval>\r\n"
                                               "        <Enabled>YES</Enabled>\r\n"
                                               "    </Tessarin>\r\n"
                                               "    <Tessarin>\r\n" +
                                               site + "/nofollow</Site>\r\n" +
                                               "        <Link>mysite.example</Link>\r\n"
                                               "        <Interval>24</Interval>\r\n"
                                               "        <Enabled>YES</Enabled>\r\n"
                                               "    </Tessarin>\r\n"
                                               "    <Tessarin>\r\n" +
                                               site + "/moved</Site>\r\n" +
                                               "        <Link>mysite.example</Link>\r\n"
                                               "        <Interval>48</Interval>\r\n"
                                               "        <Enabled>NO</Enabled>\r\n"
                                               "    </Tessarin>\r\n"
                                               "    <Tessarin>\r\n" +
                                               site + "/slow</Site>\r\n" +
                                               "        <Link>mysite.example</Link>\r\n"
                                               "        <Interval>12</Interval>\r\n"
                                               "        <Enabled>YES</Enabled>\r\n"
                                               "    </Tessarin>\r\n"
                                               "</Tessarins>\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseTest,
    testing::Values([](CTessarinDlg& dlg) { dlg.Action(CTessarinDlg::kExit)->trigger(); },
                    [](CTessarinDlg& dlg) { dlg.close(); }),
    [](const auto& row) { return row.index == 0 ? "ExitCommand" : "CloseBox"; });

// Escape and Enter end the window through reject() and accept(): nothing is
// written and a running worker is left to the end of the process.
struct KeyCase {
    const char* name;
    Qt::Key key;
    QDialog::DialogCode result;
};

class EndKeyTest : public TessarinDlgTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(EndKeyTest, EndsTheWindowWithoutTheClosingSteps) {
    Open();
    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] { return registry.IsRunning(); }));
    List().setFocus();
    QTest::keyClick(&List(), GetParam().key);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), GetParam().result);
    EXPECT_TRUE(registry.IsRunning());
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
}

INSTANTIATE_TEST_SUITE_P(Keys, EndKeyTest,
                         testing::Values(KeyCase{"Escape", Qt::Key_Escape, QDialog::Rejected},
                                         KeyCase{"Enter", Qt::Key_Return, QDialog::Accepted}),
                         [](const auto& row) { return std::string(row.param.name); });

QString ItemList(const QList<QAction*>& actions, bool withIds) {
    QStringList items;
    for (const QAction* action : actions) {
        if (action->isSeparator())
            items << "-";
        else if (withIds)
            items << QStringLiteral("%1=%2").arg(action->text()).arg(action->data().toInt());
        else
            items << action->iconText();
    }
    return items.join(QLatin1Char(' '));
}

// File > Render Pages: the choice reaches the registry at once and is kept
// for the next window.
TEST_F(TessarinDlgTest, RenderChoiceReachesTheRegistryAndIsKept) {
    Open();
    auto* menu = dlg->findChild<QMenu*>("renderMenu");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> choices = menu->actions();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_TRUE(choices[0]->isChecked());
    EXPECT_EQ(registry.GetRenderMode(), RenderMode::Auto);
    choices[2]->trigger();
    EXPECT_EQ(registry.GetRenderMode(), RenderMode::Never);
    EXPECT_FALSE(choices[0]->isChecked());

    dlg.reset();
    registry.SetRenderMode(RenderMode::Auto);
    Open();
    EXPECT_TRUE(dlg->findChild<QMenu*>("renderMenu")->actions()[2]->isChecked());
    EXPECT_EQ(registry.GetRenderMode(), RenderMode::Never);
}

TEST_F(TessarinDlgTest, MenusToolbarAndContextMenuCarryTheCommands) {
    Open();
    const QList<QAction*> menus = dlg->findChild<QMenuBar*>("menuBar")->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(ItemList(menus[0]->menu()->actions(), true),
              "Start=32788 Stop=32789 - Import...=32802 Export...=32803 Find Links...=32806 - "
              "Render Pages=0 "
              "Settings...=32800 - Exit=57665");
    EXPECT_EQ(menus[1]->text(), "Edit");
    EXPECT_EQ(ItemList(menus[1]->menu()->actions(), true), "Paste=57637");
    EXPECT_EQ(menus[2]->text(), "Link");
    const QString linkItems =
        "Refresh All=32790 Refresh=32793 - Add...=32781 Edit...=32782 Remove=32783 - "
        "Open Page=32804 Copy Address=32805 History...=32801";
    EXPECT_EQ(ItemList(menus[2]->menu()->actions(), true), linkItems);
    EXPECT_EQ(menus[3]->text(), "Help");
    EXPECT_EQ(ItemList(menus[3]->menu()->actions(), true), "User Guide=57670 - About=32772");

    auto* toolBar = dlg->findChild<QToolBar*>("toolBar");
    QList<QAction*> buttons = toolBar->actions();
    ASSERT_FALSE(buttons.isEmpty());
    // The list's filter follows the buttons.
    EXPECT_EQ(toolBar->widgetForAction(buttons.takeLast()), &dlg->FilterBar());
    EXPECT_EQ(ItemList(buttons, false), "Start Stop - Add Edit Remove - Help");
    EXPECT_EQ(toolBar->iconSize(), QSize(32, 32));
    EXPECT_EQ(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(dlg->Action(CTessarinDlg::kHelp)->data().toInt(), 57670);
    for (QAction* action : buttons)
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull())
            << action->text().toStdString();

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            dlg->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(List().viewport(), &event);
    auto* context = dlg->findChild<QMenu*>("contextMenu");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->title(), "&Link");
    EXPECT_EQ(ItemList(context->actions(), true), linkItems);
    context->close();
}

TEST_F(TessarinDlgTest, ToolbarHasNoOverflowButtonWhenTheWindowIsNarrow) {
    Open();
    dlg->resize(120, dlg->height());
    QTest::qWait(50);
    auto* toolBar = dlg->findChild<QToolBar*>("toolBar");
    for (QAction* action : toolBar->actions()) {
        if (!action->isSeparator()) {
            EXPECT_TRUE(toolBar->widgetForAction(action)->isVisible());
        }
    }
    for (auto* button : toolBar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        EXPECT_FALSE(button->isVisible());
}

TEST_F(TessarinDlgTest, StatusBarHasOneReadyPane) {
    Open();
    auto* pane = dlg->findChild<QStatusBar*>("statusBar")->findChild<QLabel*>("readyPane");
    EXPECT_EQ(pane->text(), "Ready");
    EXPECT_EQ(pane->width(), 110);
    EXPECT_GE(dlg->findChild<QStatusBar*>("statusBar")->height(), 20);
}

TEST_F(TessarinDlgTest, AboutAndHelpOpenTheirPages) {
    Open();
    bool aboutShown = false;
    WhenModal<CAboutDlg>([&](CAboutDlg& about) {
        aboutShown = true;
        about.accept();
    });
    Trigger(CTessarinDlg::kAbout);
    EXPECT_TRUE(aboutShown);

    Trigger(CTessarinDlg::kHelp);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], UserGuideUrl());
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(opened[0].path().endsWith("/veltrane/user-guide.html"));
}

TEST_F(TessarinDlgTest, F1OpensTheUserGuideFromTheList) {
    Open();
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], UserGuideUrl());
}

TEST_F(TessarinDlgTest, BannerSitsBelowTheListAndKeepsItsPlaceWhenResized) {
    Open();
    for (const QSize size : {QSize(900, 600), QSize(1100, 750)}) {
        dlg->resize(size);
        QTest::qWait(20);
        const QRect list = List().geometry();
        const QRect banner = dlg->Banner().geometry();
        EXPECT_EQ(banner.height(), 50);
        EXPECT_EQ(banner.top(), list.bottom() + 1 + 5);
        EXPECT_EQ(banner.left(), list.left());
        EXPECT_EQ(banner.width(), dlg->width());
        EXPECT_EQ(list.width(), dlg->width());
        EXPECT_EQ(banner.bottom() + 1, dlg->findChild<QStatusBar*>("statusBar")->geometry().top());
    }
}

TEST_F(TessarinDlgTest, BannerCloseOpensTheMakersPageAndGivesItsSpaceToTheList) {
    Open();
    const QRect banner = dlg->Banner().geometry();
    QTest::mouseClick(&dlg->Banner(), Qt::LeftButton, {}, dlg->Banner().CloseButtonRect().center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(MakerInfo::kWebAddress));
    EXPECT_FALSE(dlg->Banner().isVisible());
    EXPECT_EQ(List().geometry().bottom() + 1, banner.bottom());

    // The list keeps stretching with the window.
    dlg->resize(dlg->width() + 100, dlg->height() + 80);
    QTest::qWait(20);
    EXPECT_EQ(List().geometry().bottom() + 1, banner.bottom() + 80);
    EXPECT_EQ(List().width(), dlg->width());
}

TEST_F(TessarinDlgTest, BannerClickOpensTheMakersPageOnly) {
    Open();
    const QRect list = List().geometry();
    QTest::mouseClick(&dlg->Banner(), Qt::LeftButton, {}, QPoint(40, 25));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(MakerInfo::kWebAddress));
    EXPECT_TRUE(dlg->Banner().isVisible());
    EXPECT_EQ(List().geometry(), list);
}

QString StoredPlacement() {
    return QSettings(QStringLiteral("Quorvane"), QCoreApplication::applicationName())
        .value("Position/MainDlg")
        .toString();
}

TEST_F(TessarinDlgTest, PlacementOfAMaximisedWindowReopensAtItsNormalRectangle) {
    EXPECT_EQ(StoredPlacement(), "");
    Open();
    const QRect normal(70, 60, 820, 540);
    dlg->setGeometry(normal);
    QTest::qWait(20);
    dlg->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return dlg->isMaximized(); }));
    dlg.reset();

    const std::optional<WindowPlacement> stored = ParsePlacement(StoredPlacement().toStdString());
    ASSERT_TRUE(stored) << StoredPlacement().toStdString();
    EXPECT_EQ(*stored, (WindowPlacement{70, 60, 890, 600, 3, 0}));

    CTessarinDlg reopened(registry, listFile);
    EXPECT_FALSE(reopened.isVisible());
    EXPECT_EQ(reopened.geometry(), normal);
    reopened.show();
    EXPECT_FALSE(reopened.isMaximized());
    EXPECT_FALSE(reopened.isMinimized());
}

TEST_F(TessarinDlgTest, PlacementThatFitsNoScreenComesBackOntoOne) {
    QSettings(QStringLiteral("Quorvane"), QCoreApplication::applicationName())
        .setValue("Position/MainDlg", "-9000,-9000,-8200,-8400,1,0");
    Open();
    EXPECT_EQ(dlg->size(), QSize(800, 600));
    EXPECT_NE(QGuiApplication::screenAt(dlg->geometry().center()), nullptr);
    // The title bar too, so the user can grab the window.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(WaitFor([&] { return dlg->frameGeometry().topLeft() == screen.topLeft(); }))
        << "frame at " << dlg->frameGeometry().x() << "," << dlg->frameGeometry().y();
    EXPECT_TRUE(screen.contains(dlg->frameGeometry().topLeft()));
}

LinkRecord Site(const std::wstring& site) {
    return TestEntry({.site = site});
}

TEST_F(TessarinDlgTest, ListReplacedByAnotherProgramIsReadAgainKeepingVerdicts) {
    Open();
    LinkRecord first = registry.GetLinks().at(0);
    first.status = LinkStatus::Ok;
    first.lastCheck = 1'700'000'000;
    first.evidence = CheckEvidence{};
    first.evidence->httpStatus = 200;
    first.evidence->bytes = 120;
    registry.UpdateLink(first);
    List().OnLinkChecked(first, {});
    const QString tip = List().StatusToolTip(0);
    SelectRows({1, 0});

    LinkListFile other;
    ASSERT_TRUE(other.Load(WindowListPath()));
    std::vector<LinkRecord> entries = *other.Entries();
    entries.pop_back();
    entries.push_back(Site(L"http://added.example/"));
    other.SetEntries(entries);
    ASSERT_TRUE(other.Save());

    ASSERT_TRUE(WaitFor([&] {
        return List().GetItemCount() == 3 &&
               List().GetItemText(2, List().SiteColumn()) == "http://added.example/";
    }));
    EXPECT_EQ(registry.GetLinks().at(0), first);
    EXPECT_EQ(Status(0), "OK");
    EXPECT_EQ(List().StatusToolTip(0), tip);
    EXPECT_EQ(Status(2), "");
    EXPECT_EQ(List().GetSelectedRows(), (QList<int>{0, 1}));
    EXPECT_EQ(List().GetSelectedEntry().id, first.id);
}

TEST_F(TessarinDlgTest, SaveAfterAnotherProgramsChangeKeepsIt) {
    Open();
    // Another program adds an entry; this window removes its first one
    // before it has noticed.
    LinkListFile other;
    ASSERT_TRUE(other.Load(WindowListPath()));
    std::vector<LinkRecord> entries = *other.Entries();
    entries.push_back(Site(L"http://added.example/"));
    other.SetEntries(entries);
    ASSERT_TRUE(other.Save());
    SelectRows({0});
    Trigger(CTessarinDlg::kRemove);

    LinkListFile saved;
    ASSERT_TRUE(saved.Load(WindowListPath()));
    const std::vector<LinkRecord> onDisk = *saved.Entries();
    ASSERT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk.at(0).siteUrl, entries.at(1).siteUrl);
    EXPECT_EQ(onDisk.at(2).siteUrl, L"http://added.example/");
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(List().GetItemText(2, List().SiteColumn()), "http://added.example/");
}

TEST_F(TessarinDlgTest, ImportWhileTheWindowRunsShowsTheNewEntriesAndALaterSaveKeepsThem) {
    Open();
    const fs::path csv = WindowListPath().parent_path() / "import.csv";
    WriteBytes(csv, "Site,Link\nhttp://imported-a.example/,mysite.example\n"
                    "http://imported-b.example/,mysite.example\n");
    const CommandOutcome import =
        RunProcess({VELTRANE_CHECK, "--import", csv.string(), "--list", WindowListPath().string()});
    ASSERT_EQ(import.exitStatus, 0) << import.err;

    ASSERT_TRUE(WaitFor([&] { return List().GetItemCount() == 5; }));
    EXPECT_EQ(List().GetItemText(3, List().SiteColumn()), "http://imported-a.example/");
    EXPECT_EQ(List().GetItemText(4, List().SiteColumn()), "http://imported-b.example/");

    // The window's own change is saved over the file the import wrote.
    SelectRows({0});
    Trigger(CTessarinDlg::kRemove);
    LinkListFile saved;
    ASSERT_TRUE(saved.Load(WindowListPath()));
    const std::vector<LinkRecord> onDisk = *saved.Entries();
    ASSERT_EQ(onDisk.size(), 4u);
    EXPECT_EQ(onDisk.at(2).siteUrl, L"http://imported-a.example/");
    EXPECT_EQ(onDisk.at(3).siteUrl, L"http://imported-b.example/");
}

TEST_F(TessarinDlgTest, StartsWithTheLastRecordedVerdictsMarkedAsEarlierAndStillDue) {
    const std::int64_t earlier = 1'700'000'000;
    RecordedCheck recorded;
    recorded.site = server.Url("/ok");
    recorded.link = "mysite.example";
    recorded.time = earlier;
    recorded.status = LinkStatus::NotFound;
    ASSERT_TRUE(
        CVerdictHistory(WindowListPath().parent_path() / kHistoryFileName).Record({recorded}));
    Open();
    ASSERT_TRUE(WaitFor([&] { return Status(0) == "Not Found"; }));
    EXPECT_EQ(Time(0).toStdString(), CheckTimeText(earlier));
    EXPECT_NE(List().StatusToolTip(0).indexOf("earlier run"), -1);
    EXPECT_EQ(Status(1), "");
    // Shown only: the entry is unchecked and due, and the file untouched.
    EXPECT_EQ(registry.GetLinks()[0].status, LinkStatus::Unchecked);
    EXPECT_EQ(registry.GetLinks()[0].lastCheck, 0);
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);

    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] { return Status(0) == "OK"; }));
    EXPECT_EQ(List().StatusToolTip(0).indexOf("earlier run"), -1);
}

// A loss the timer's run found while the window was closed: after it, one
// more run could not reach the page. The window opens with the row Lost,
// its tooltip carrying the last check's evidence, and the status bar says
// since when.
TEST_F(TessarinDlgTest, OpensWithALossTheHistoryRecordedAndItsEvidence) {
    const std::int64_t linked = 1'700'000'000;
    const std::int64_t lost = linked + 86'400;
    std::vector<RecordedCheck> checks;
    for (const auto& [time, status, evidence] :
         {std::tuple{linked, LinkStatus::Ok, "HTTP 200, 1.0 KB in 0.10 s, anchor 1"},
          std::tuple{lost, LinkStatus::NotFound, "HTTP 200, 1.0 KB in 0.10 s, no anchor"},
          std::tuple{lost + 3600, LinkStatus::ServerError, "no answer (Connection refused)"}}) {
        RecordedCheck check;
        check.site = server.Url("/ok");
        check.link = "mysite.example";
        check.time = time;
        check.status = status;
        check.evidence = evidence;
        checks.push_back(check);
    }
    ASSERT_TRUE(CVerdictHistory(WindowListPath().parent_path() / kHistoryFileName).Record(checks));
    Open();
    auto* totals = dlg->findChild<QStatusBar*>("statusBar")->findChild<QLabel*>("totalsPane");
    const QString day = QString::fromStdString(CheckTimeText(lost)).left(10);
    ASSERT_TRUE(WaitFor([&] { return totals->text().contains("1 link lost since " + day); }))
        << totals->text().toStdString();
    EXPECT_EQ(Status(0), "Server Error");
    const QString tip = List().StatusToolTip(0);
    EXPECT_TRUE(tip.contains("earlier run")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("no answer (Connection refused)")) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromStdString("lost at the check of " + CheckTimeText(lost))))
        << tip.toStdString();
    List().SetStatusFilter(StatusFilter::Lost);
    EXPECT_EQ(List().Filter().rowCount(), 1);
}

// The mark of an OK link on a page search engines do not index survives a
// restart: the history keeps it, and Show > Not indexable finds the row.
TEST_F(TessarinDlgTest, OpensWithTheHistorysNotIndexableMark) {
    RecordedCheck recorded;
    recorded.site = server.Url("/ok");
    recorded.link = "mysite.example";
    recorded.time = 1'700'000'000;
    recorded.status = LinkStatus::Ok;
    recorded.unindexed = true;
    ASSERT_TRUE(
        CVerdictHistory(WindowListPath().parent_path() / kHistoryFileName).Record({recorded}));
    Open();
    ASSERT_TRUE(WaitFor([&] { return Status(0) == "OK"; }));
    EXPECT_FALSE(List().GetCellData(List().GetRowData(0), List().StatusColumn()).icon.isNull());
    List().SetStatusFilter(StatusFilter::NotIndexable);
    EXPECT_EQ(List().Filter().rowCount(), 1);
}

TEST_F(TessarinDlgTest, HistoryShowsTheSelectedEntrysChecksNewestFirstAndExportsThem) {
    const fs::path historyFile = WindowListPath().parent_path() / kHistoryFileName;
    std::vector<RecordedCheck> checks;
    for (const auto& [time, status, http] :
         {std::tuple{100, LinkStatus::Ok, 200}, std::tuple{200, LinkStatus::NotFound, 200},
          std::tuple{300, LinkStatus::HttpError, 404}}) {
        RecordedCheck check;
        check.site = server.Url("/ok");
        check.link = "mysite.example";
        check.time = time;
        check.status = status;
        check.httpStatus = http;
        check.transferEnd = "complete";
        checks.push_back(check);
    }
    checks[2].evidence = "HTTP 404, complete, 512 bytes";
    RecordedCheck other = checks[0];
    other.site = server.Url("/nofollow");
    checks.push_back(other);
    ASSERT_TRUE(CVerdictHistory(historyFile).Record(checks));
    Open();
    EXPECT_FALSE(Enabled(CTessarinDlg::kHistory));
    SelectRows({0});
    ASSERT_TRUE(Enabled(CTessarinDlg::kHistory));

    const fs::path csv = WindowListPath().parent_path() / "history.csv";
    int rows = 0;
    QString newest;
    WhenModal<CEntryHistoryDlg>([&](CEntryHistoryDlg& view) {
        ASSERT_TRUE(Answered(view));
        rows = view.Table().rowCount();
        newest = view.Table().item(0, 1)->text();
        view.SetSaveNameFunction([&](QWidget*) { return QString::fromStdString(csv.string()); });
        QTest::mouseClick(view.findChild<QPushButton*>("export"), Qt::LeftButton);
        view.reject();
    });
    Trigger(CTessarinDlg::kHistory);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(newest, "HTTP Error");
    const std::string entry = server.Url("/ok") + ",mysite.example,";
    EXPECT_EQ(ReadBytes(csv), "Site,Link,Time,Status,HTTP status,Transfer,Evidence\n" + entry +
                                  CheckTimeText(300) +
                                  ",HTTP Error,404,complete,\"HTTP 404, complete, 512 bytes\"\n" +
                                  entry + CheckTimeText(200) + ",Not Found,200,complete,\n" +
                                  entry + CheckTimeText(100) + ",OK,200,complete,\n");
}

// Another program holds the history the way a writer with a rollback
// journal does, from before the window opens until the History dialog is
// up: the dialog opens at once, says it is reading, and shows the checks
// once the history is free again.
TEST_F(TessarinDlgTest, HistoryOpensAtOnceWhileAnotherProgramHoldsTheHistory) {
    const fs::path historyFile = WindowListPath().parent_path() / kHistoryFileName;
    ASSERT_TRUE(CVerdictHistory(historyFile)
                    .Record({TestCheck(
                        {.site = server.Url("/ok"), .time = 100, .status = LinkStatus::Ok})}));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(historyFile.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    Open();
    SelectRows({0});

    QString whileHeld;
    int rows = 0;
    WhenModal<CEntryHistoryDlg>([&](CEntryHistoryDlg& view) {
        whileHeld = view.State().text();
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        ASSERT_TRUE(Answered(view));
        rows = view.Table().rowCount();
        view.reject();
    });
    Trigger(CTessarinDlg::kHistory);
    sqlite3_close(holder);
    EXPECT_EQ(whileHeld.toStdString(), "Reading the history...");
    EXPECT_EQ(rows, 1);
}

TEST_F(TessarinDlgTest, HistoryThatCannotBeReadSaysWhyAndOffersNoExport) {
    const fs::path historyFile = WindowListPath().parent_path() / kHistoryFileName;
    fs::create_directories(historyFile); // where the database should be
    Open();
    SelectRows({0});
    QString state;
    bool exportable = true;
    WhenModal<CEntryHistoryDlg>([&](CEntryHistoryDlg& view) {
        ASSERT_TRUE(Answered(view));
        state = view.State().text();
        exportable = view.findChild<QPushButton*>("export")->isEnabled();
        view.reject();
    });
    Trigger(CTessarinDlg::kHistory);
    EXPECT_TRUE(state.startsWith("The history could not be read: ")) << state.toStdString();
    EXPECT_FALSE(exportable);
}

// Eight hosts (eight loopback addresses) counting the requests they serve
// at once, holding each until the test lets them go and `crowd` were served
// together.
class ManyHosts {
public:
    explicit ManyHosts(int crowd) : m_crowd(crowd) {
        m_crowd.HoldUntilLetGo();
        for (int i = 0; i < 8; ++i) {
            auto& server = *m_servers.emplace_back(
                std::make_unique<LoopbackServer>("127.0.0." + std::to_string(i + 2)));
            server.server().Get(
                "/page", [this, i](const httplib::Request&, httplib::Response& response) {
                    m_crowd.Serve(i);
                    response.set_content(R"(<a href="http://mysite.example/">me</a>)", "text/html");
                });
            server.Start();
        }
    }
    // A request still held must not keep its server from stopping.
    ~ManyHosts() { m_crowd.LetGo(); }

    // perHost entries for each host, one host's after the other.
    std::vector<LinkRecord> Entries(int perHost) const {
        std::vector<LinkRecord> entries;
        for (const auto& server : m_servers)
            for (int i = 0; i < perHost; ++i)
                entries.push_back(Site(server->WideUrl("/page?" + std::to_string(i))));
        return entries;
    }

    RequestCrowd& Crowd() { return m_crowd; }

private:
    RequestCrowd m_crowd;
    std::vector<std::unique_ptr<LoopbackServer>> m_servers;
};

TEST_F(TessarinDlgTest, ChecksManyHostsAtOnceWithinThePerHostLimitAndShowsProgress) {
    ManyHosts hosts(16);
    LinkListFile list;
    ASSERT_TRUE(list.Load(WindowListPath()));
    list.SetEntries(hosts.Entries(8));
    ASSERT_TRUE(list.Save());
    Open();
    ASSERT_EQ(List().GetItemCount(), 64);
    auto* progress = dlg->findChild<QStatusBar*>("statusBar")->findChild<QLabel*>("progressPane");

    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] { return progress->text().startsWith("Checking "); }));
    EXPECT_TRUE(progress->text().endsWith(QStringLiteral(" of 64 \u2014 16 at once")))
        << progress->text().toStdString();
    hosts.Crowd().LetGo();
    ASSERT_TRUE(WaitFor([&] { return AllChecked(); }, 20s));
    EXPECT_EQ(hosts.Crowd().MostInAll(), 16) << "fewer checks at once than the settings allow";
    EXPECT_LE(hosts.Crowd().MostOnOneHost(), 2);
    EXPECT_EQ(hosts.Crowd().MostOnOneHost(), 2) << "the hosts were checked one request at a time";
    ASSERT_TRUE(WaitFor([&] { return Status(63) == "OK"; }));
    // Idle again: the status bar says when the next check is due.
    ASSERT_TRUE(WaitFor([&] { return progress->text().startsWith("Next check due at "); }));
}

TEST_F(TessarinDlgTest, SettingsAreKeptInTheSettingsFileAndUsedForTheNextRound) {
    Open();
    WhenModal<CCheckSettingsDlg>([](CCheckSettingsDlg& settings) {
        EXPECT_EQ(settings.GetSettings(), (CheckSettings{16, 2, false}));
        settings.SetSettings({1, 1, false});
        settings.accept();
    });
    Trigger(CTessarinDlg::kSettings);
    EXPECT_EQ(CheckSettings::Load(), (CheckSettings{1, 1, false}));
    const QSettings stored(QStringLiteral("Quorvane"), QCoreApplication::applicationName());
    EXPECT_EQ(stored.value("Checks/AtOnce").toInt(), 1);

    auto* progress = dlg->findChild<QStatusBar*>("statusBar")->findChild<QLabel*>("progressPane");
    QString seen;
    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] {
        if (progress->text().startsWith("Checking "))
            seen = progress->text();
        return AllChecked();
    }));
    EXPECT_TRUE(seen.isEmpty() || seen.endsWith(QStringLiteral("1 at once"))) << seen.toStdString();
}

// Off by default: nothing is checked before Start. Set, the next window
// starts its checks as it opens.
TEST_F(TessarinDlgTest, StartsCheckingWhenTheWindowOpensOnlyWhenSetTo) {
    Open();
    QTest::qWait(50);
    EXPECT_FALSE(registry.IsRunning());
    dlg.reset();
    CheckSettings settings = CheckSettings::Load();
    settings.startOnOpen = true;
    settings.Save();
    Open();
    ASSERT_TRUE(WaitFor([&] { return Status(0) == "OK"; }));
}

// The list in and out of the window: File > Import, File > Export and
// Edit > Paste, with the command's rules. Each records what it told the user.
class ListTransferTest : public TessarinDlgTest {
protected:
    void OpenWithAnswers(const QString& path, const QString& link = "mysite.example") {
        Open();
        dlg->SetAskPathFunction([path](bool) { return path; });
        dlg->SetAskLinkFunction([this, link](const QString& suggested) {
            suggestedLink = suggested;
            return link;
        });
        dlg->SetMessageFunction([this](const QString&, const QString& text, bool failed) {
            told << text;
            refused = failed;
        });
    }

    QString Site(int row) { return List().GetItemText(row, List().SiteColumn()); }
    QString Csv(const char* name) {
        return QString::fromStdString((WindowListPath().parent_path() / name).string());
    }

    QStringList told;
    bool refused = false;
    QString suggestedLink;
};

TEST_F(ListTransferTest, ImportAddsNewRowsSkipsDuplicatesAndSavesOnce) {
    WriteBytes(WindowListPath().parent_path() / "links.csv",
               "Site,Link,Interval\n"
               "http://a.example/,mysite.example,6\n"
               "http://127.0.0.1:" +
                   std::to_string(server.port()) +
                   "/ok,mysite.example,\n"
                   "b.example/post,mysite.example,\n"
                   "http://a.example/,mysite.example,1\n");
    OpenWithAnswers(Csv("links.csv"));
    SaveCounter saves;
    Trigger(CTessarinDlg::kImport);
    ASSERT_EQ(List().GetItemCount(), 5);
    EXPECT_EQ(Site(3), "http://a.example/");
    EXPECT_EQ(Site(4), "http://b.example/post");
    EXPECT_EQ(registry.GetLinks().at(3).intervalHours, 6);
    EXPECT_EQ(told, QStringList{"2 added, 2 skipped as duplicates"});
    EXPECT_FALSE(refused);
    EXPECT_EQ(saves.Count(), 1);
    LinkListFile saved;
    ASSERT_TRUE(saved.Load(WindowListPath()));
    EXPECT_EQ(saved.Entries()->size(), 5u);
}

// Cells are read as the Add dialog reads its fields: blanks around are
// trimmed before a site gets its http://, and a row the list holds, however
// spaced, is a duplicate.
TEST_F(ListTransferTest, ImportTrimsTheAddressesBeforeTellingDuplicates) {
    WriteBytes(WindowListPath().parent_path() / "links.csv", "Site,Link\n"
                                                             " blog.example/post ,mysite.example\n"
                                                             " http://127.0.0.1:" +
                                                                 std::to_string(server.port()) +
                                                                 "/nofollow , mysite.example \n");
    OpenWithAnswers(Csv("links.csv"));
    Trigger(CTessarinDlg::kImport);
    EXPECT_EQ(told, QStringList{"1 added, 1 skipped as duplicates"});
    ASSERT_EQ(List().GetItemCount(), 4);
    EXPECT_EQ(Site(3), "http://blog.example/post");
}

struct RefusedImportCase {
    const char* name;
    const char* csv; // nullptr: no such file
    const char* told;
};

void PrintTo(const RefusedImportCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedImportTest : public ListTransferTest,
                          public testing::WithParamInterface<RefusedImportCase> {};

// One bad row refuses the file: the list, its rows and its file stay as they
// were, and the message names the file and line as the command does.
TEST_P(RefusedImportTest, LeavesTheListUntouchedAndSaysWhy) {
    if (GetParam().csv)
        WriteBytes(WindowListPath().parent_path() / "bad.csv", GetParam().csv);
    OpenWithAnswers(Csv("bad.csv"));
    SaveCounter saves;
    Trigger(CTessarinDlg::kImport);
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(registry.GetLinks().size(), 3u);
    EXPECT_EQ(saves.Count(), 0);
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
    EXPECT_TRUE(refused);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].toStdString(), GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedImportTest,
    testing::Values(
        RefusedImportCase{"bad_row_after_good_ones",
                          "Site,Link\nhttp://a.example/,mysite.example\nftp://b.example/,x\n",
                          "bad.csv:3: the site is not an http or https address\n"
                          "Nothing imported, the list is unchanged."},
        RefusedImportCase{"sites_of_other_schemes",
                          "Site,Link\nftp://x,mysite.example\nfile:///etc/passwd,mysite.example\n"
                          "mailto:a@b,mysite.example\n",
                          "bad.csv:2: the site is not an http or https address\n"
                          "bad.csv:3: the site is not an http or https address\n"
                          "bad.csv:4: the site is not an http or https address\n"
                          "Nothing imported, the list is unchanged."},
        RefusedImportCase{"no_link_column", "Site\nhttp://a.example/\n",
                          "bad.csv:1: the header has no Link column\n"
                          "Nothing imported, the list is unchanged."},
        RefusedImportCase{"empty_file", "",
                          "bad.csv:1: no header row\nNothing imported, the list is unchanged."},
        RefusedImportCase{"missing_file", nullptr,
                          "Cannot read bad.csv: No such file or directory"}),
    [](const testing::TestParamInfo<RefusedImportCase>& row) { return row.param.name; });

// What File > Export writes is what the command's --export prints for the
// same list, and it reads back as the same entries.
TEST_F(ListTransferTest, ExportWritesWhatTheCommandWrites) {
    OpenWithAnswers(Csv("export.csv"));
    Trigger(CTessarinDlg::kExport);
    EXPECT_TRUE(told.isEmpty()) << told.join("\n").toStdString();
    const CommandOutcome command =
        RunProcess({VELTRANE_CHECK, "--export", "--list", WindowListPath().string()});
    ASSERT_EQ(command.exitStatus, 0) << command.err;
    EXPECT_EQ(ReadBytes(WindowListPath().parent_path() / "export.csv"), command.out);

    Trigger(CTessarinDlg::kImport);
    EXPECT_EQ(told, QStringList{"0 added, 3 skipped as duplicates"});
    EXPECT_EQ(List().GetItemCount(), 3);
}

TEST_F(ListTransferTest, ExportToAFolderThatIsNotThereSaysSo) {
    OpenWithAnswers(Csv("no-such-folder/export.csv"));
    Trigger(CTessarinDlg::kExport);
    EXPECT_TRUE(refused);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Cannot write ")) << told[0].toStdString();
}

// Lines of page addresses, one Link for all asked once: blank lines and
// white space around an address are passed over, an address without a
// scheme gets http://, and pages the list holds with that link are skipped.
TEST_F(ListTransferTest, PasteAddsOneEntryPerAddressLineWithTheLinkAskedOnce) {
    OpenWithAnswers(QString());
    QGuiApplication::clipboard()->setText(
        QStringLiteral("blog.example/a\n\n   https://b.example/x \r\nhttp://127.0.0.1:%1/ok\n")
            .arg(server.port()));
    SaveCounter saves;
    QTest::keyClick(List().viewport(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(List().GetItemCount(), 5);
    EXPECT_EQ(Site(3), "http://blog.example/a");
    EXPECT_EQ(Site(4), "https://b.example/x");
    EXPECT_EQ(registry.GetLinks().at(4).linkUrl, L"mysite.example");
    // Nothing selected: the last entry's link is offered.
    EXPECT_EQ(suggestedLink, "mysite.example");
    EXPECT_EQ(told, QStringList{"2 added, 1 skipped as duplicates"});
    EXPECT_EQ(saves.Count(), 1);
}

// Hovering a menu item shows what it does in the status bar, as a menu of
// a main window would: Render Pages' Auto, Always and Never say what they
// mean there.
TEST_F(TessarinDlgTest, MenuItemsSayWhatTheyDoInTheStatusBar) {
    Open();
    auto* statusBar = dlg->findChild<QStatusBar*>("statusBar");
    auto* menuBar = dlg->findChild<QMenuBar*>("menuBar");
    auto* render = dlg->findChild<QMenu*>("renderMenu");
    ASSERT_NE(render, nullptr);
    for (QAction* choice : render->actions()) {
        ASSERT_FALSE(choice->statusTip().isEmpty()) << choice->text().toStdString();
        // What a menu does with the item under the pointer.
        choice->showStatusText(menuBar);
        EXPECT_EQ(statusBar->currentMessage(), choice->statusTip());
    }
    dlg->Action(CTessarinDlg::kImport)->showStatusText(menuBar);
    EXPECT_TRUE(statusBar->currentMessage().contains("CSV"));
    QStatusTipEvent cleared{QString()};
    QApplication::sendEvent(menuBar, &cleared);
    EXPECT_EQ(statusBar->currentMessage(), "");
    EXPECT_TRUE(statusBar->findChild<QLabel*>("readyPane")->isVisible());
}

// Typed in the filter field, Ctrl+V pastes into the field, not into the list.
TEST_F(ListTransferTest, CtrlVInTheFilterFieldPastesIntoTheField) {
    OpenWithAnswers(QString());
    QGuiApplication::clipboard()->setText("https://a.example/");
    auto* field = dlg->FilterBar().findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "https://a.example/");
    EXPECT_EQ(registry.GetLinks().size(), 3u);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ListTransferTest, PastedAddressesOfOtherSchemesAreRefused) {
    OpenWithAnswers(QString());
    QGuiApplication::clipboard()->setText("ftp://x\nfile:///etc/passwd\n mailto:a@b\n");
    Trigger(CTessarinDlg::kPaste);
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_TRUE(refused);
    EXPECT_EQ(told, QStringList{"pasted line:1: the site is not an http or https address\n"
                                "pasted line:2: the site is not an http or https address\n"
                                "pasted line:3: the site is not an http or https address\n"
                                "Nothing imported, the list is unchanged."});
}

TEST_F(ListTransferTest, PasteWithABadLineOrNoLinkAddsNothing) {
    OpenWithAnswers(QString(), "https://mysite.example/");
    QGuiApplication::clipboard()->setText("https://a.example/\nnot an address\n");
    Trigger(CTessarinDlg::kPaste);
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_TRUE(refused);
    EXPECT_EQ(told, QStringList{"pasted line:2: the site is not an http or https address\n"
                                "Nothing imported, the list is unchanged."});

    told.clear();
    dlg->SetAskLinkFunction([](const QString&) { return QString(); }); // cancelled
    QGuiApplication::clipboard()->setText("https://a.example/\n");
    Trigger(CTessarinDlg::kPaste);
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(ReadBytes(WindowListPath()), fixture);
}

// The empty list says how to fill it, centred where the rows would be;
// the first entry takes its place.
TEST_F(ListTransferTest, EmptyListShowsItsHintUntilThereIsAnEntry) {
    fs::remove(WindowListPath());
    OpenWithAnswers(QString());
    EXPECT_TRUE(List().EmptyText().contains("Ctrl+N")) << List().EmptyText().toStdString();
    const auto centreHasText = [&] {
        const QImage image = List().viewport()->grab().toImage();
        const QRect centre(image.width() / 4, image.height() / 2 - 10, image.width() / 2, 20);
        const QRgb base = List().palette().color(QPalette::Base).rgb();
        for (int y = centre.top(); y <= centre.bottom(); ++y)
            for (int x = centre.left(); x <= centre.right(); ++x)
                if (image.pixel(x, y) != base)
                    return true;
        return false;
    };
    EXPECT_TRUE(centreHasText());
    QGuiApplication::clipboard()->setText("https://a.example/\n");
    Trigger(CTessarinDlg::kPaste);
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_FALSE(centreHasText());
}

// The status bar counts the verdicts as the checks finish; the Status cells
// take the History dialog's colours.
TEST_F(ListTransferTest, StatusBarCountsTheVerdictsAndStatusCellsAreColoured) {
    OpenWithAnswers(QString());
    auto* totals = dlg->findChild<QStatusBar*>("statusBar")->findChild<QLabel*>("totalsPane");
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->text(), "3 unchecked");
    Trigger(CTessarinDlg::kStart);
    ASSERT_TRUE(WaitFor([&] {
        return totals->text() == "1 OK \u00b7 1 No Follow \u00b7 1 Not Found";
    })) << totals->text().toStdString();
    for (int row = 0; row < 3; ++row) {
        const CellData& cell = List().GetCellData(List().GetRowData(row), List().StatusColumn());
        EXPECT_TRUE(cell.hasTextColor) << row;
        EXPECT_EQ(cell.textColor, CHistoryStrip::VerdictColour(registry.GetLinks()[row].status))
            << row;
    }
}

TEST_F(ListTransferTest, OpenPageAndCopyAddressActOnTheSelectedSite) {
    OpenWithAnswers(QString());
    EXPECT_FALSE(Enabled(CTessarinDlg::kOpenPage));
    SelectRows({1});
    QTest::keyClick(List().viewport(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString().toStdString(), server.Url("/nofollow"));
    Trigger(CTessarinDlg::kCopyAddress);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), server.Url("/nofollow"));
}

TEST_F(ListTransferTest, CtrlNOpensTheAddDialog) {
    OpenWithAnswers(QString());
    bool shown = false;
    WhenModal<CLinkEditorDlg>([&](CLinkEditorDlg& editor) {
        shown = true;
        editor.reject();
    });
    QTest::keyClick(List().viewport(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(shown);
}

// Site and Link share the width the other columns leave, so the list
// fills the window however wide it is.
TEST_F(ListTransferTest, SiteAndLinkColumnsFillTheListsWidth) {
    OpenWithAnswers(QString());
    for (const int width : {900, 1400}) {
        dlg->resize(width, dlg->height());
        QTest::qWait(50);
        int sum = 0;
        for (int column = 0; column < List().GetColumnCount(); ++column)
            sum += List().columnWidth(column);
        EXPECT_EQ(sum, List().viewport()->width()) << width;
        EXPECT_GT(List().columnWidth(List().SiteColumn()), List().columnWidth(List().LinkColumn()));
    }
}

} // namespace

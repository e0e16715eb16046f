#include "ui/FindLinksDlg.h"

#include "core/EntryText.h"
#include "core/SiteAddress.h"
#include "engine/LinkManager.h"
#include "storage/LinkListFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/StallingPage.h"
#include "tests/support/WidgetWaits.h"
#include "tests/support/WindowHome.h"
#include "ui/TessarinDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = UI_FIXTURES;

std::string WithPort(std::string text, int port) {
    for (std::size_t at; (at = text.find("@PORT@")) != std::string::npos;)
        text.replace(at, 6, std::to_string(port));
    return text;
}

void WriteGzip(const fs::path& path, const std::string& bytes) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())),
              static_cast<int>(bytes.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

QString Path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// One row of the table as the user sees it.
struct ShownRow {
    std::string page;
    std::string visits;
    std::string status;
    std::string anchor;
    bool ticked = false;

    bool operator==(const ShownRow&) const = default;
};

void PrintTo(const ShownRow& row, std::ostream* out) {
    *out << "{" << row.page << ", " << row.visits << ", " << row.status << ", " << row.anchor
         << ", " << (row.ticked ? "ticked" : "not ticked") << "}";
}

std::vector<ShownRow> Rows(CFindLinksDlg& dlg) {
    auto* table = dlg.findChild<QTableWidget*>("candidates");
    std::vector<ShownRow> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* page = table->item(row, 0);
        rows.push_back(
            {page->text().toStdString(), table->item(row, 1)->text().toStdString(),
             table->item(row, 2)->text().toStdString(), table->item(row, 3)->text().toStdString(),
             (page->flags() & Qt::ItemIsUserCheckable) && page->checkState() == Qt::Checked});
    }
    return rows;
}

void Click(CFindLinksDlg& dlg, const char* button) {
    dlg.findChild<QPushButton*>(button)->click();
}

bool Enabled(CFindLinksDlg& dlg, const char* button) {
    return dlg.findChild<QPushButton*>(button)->isEnabled();
}

QString StatusLine(CFindLinksDlg& dlg) {
    return dlg.findChild<QLabel*>("status")->text();
}

class FindLinksDlgTest : public testing::Test {
protected:
    void SetUp() override {
        server.Page("/linking", R"(<html><body><p>Read <a href="https://mysite.example/blog">)"
                                R"(my site</a>.</p></body></html>)");
        server.Page("/nofollow",
                    R"(<html><body><a rel="nofollow" href="http://www.mysite.example/">us</a>)"
                    R"(</body></html>)");
        server.Page("/plain",
                    R"(<html><body><a href="https://other.example/">them</a></body></html>)");
        stalling = std::make_unique<StallingPage>(
            server, "/stall",
            StallingPage::Options{.head =
                                      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>",
                                  .limit = std::chrono::seconds(60)});
        server.Start();
        folder = WindowHome().root() / "find-links";
        fs::remove_all(folder);
        fs::create_directories(folder);
        log = WithPort(ReadBytes(kFixtures / "find_links_access.log"), server.port());
    }

    std::string Page(const char* path) { return server.Url(path); }

    // The rows the fixture's log gives once every page is checked.
    std::vector<ShownRow> Expected(bool counted) {
        return {
            {Page("/linking"), counted ? "2" : "", StatusText(LinkStatus::Ok), "my site", true},
            {Page("/nofollow"), counted ? "1" : "", StatusText(LinkStatus::NoFollow), "us", true},
            {Page("/plain"), counted ? "1" : "", StatusText(LinkStatus::NotFound), "", false},
        };
    }

    // Finds in sources and waits for the checks to end.
    void FindIn(CFindLinksDlg& dlg, const QStringList& sources) {
        dlg.SetSources(sources);
        dlg.SetSite(QStringLiteral("mysite.example"));
        Click(dlg, "find");
        ASSERT_TRUE(WaitFor([&] { return !dlg.Finding(); }));
    }

    LoopbackServer server;
    std::unique_ptr<StallingPage> stalling;
    fs::path folder;
    std::string log;
};

// The site's own pages, search engines, blank referers and lines that are
// no log line are left out; the rest are checked against the site, and
// counted across the logs whatever their compression.
TEST_F(FindLinksDlgTest, ListsThePagesOfOtherSitesWithTheirVerdicts) {
    WriteBytes(folder / "access.log", log);
    CFindLinksDlg dlg({});
    FindIn(dlg, {Path(folder / "access.log")});
    EXPECT_EQ(Rows(dlg), Expected(true));
    EXPECT_EQ(dlg.Link(), LinkForSite("mysite.example"));
    auto* progress = dlg.findChild<QProgressBar*>("progress");
    EXPECT_EQ(progress->value(), 3);
    EXPECT_EQ(progress->maximum(), 3);
    EXPECT_TRUE(Enabled(dlg, "add"));
    EXPECT_FALSE(Enabled(dlg, "stop"));
}

TEST_F(FindLinksDlgTest, AddsUpVisitsAcrossPlainAndCompressedLogs) {
    const std::size_t half = log.find('\n', log.size() / 2) + 1;
    WriteBytes(folder / "access.log.1", log.substr(0, half));
    WriteGzip(folder / "access.log.2.gz", log.substr(half));
    CFindLinksDlg dlg({});
    FindIn(dlg, {Path(folder / "access.log.1"), Path(folder / "access.log.2.gz")});
    EXPECT_EQ(Rows(dlg), Expected(true));
}

TEST_F(FindLinksDlgTest, ReadsTheLinkingPagesOfASearchConsoleExport) {
    WriteBytes(folder / "links.csv", "Linking page,Last crawled\r\n" + Page("/linking") +
                                         ",2026-10-01\r\n" + Page("/nofollow") + ",2026-10-02\r\n" +
                                         Page("/plain") + ",2026-10-03\r\n");
    CFindLinksDlg dlg({});
    FindIn(dlg, {Path(folder / "links.csv")});
    EXPECT_EQ(Rows(dlg), Expected(false));
}

struct UnreadCase {
    const char* name;
    const char* file;
    const char* bytes; // nullptr: no such file
    const char* told;  // how the status line starts
};

void PrintTo(const UnreadCase& row, std::ostream* out) {
    *out << row.name;
}

class UnreadFileTest : public FindLinksDlgTest, public testing::WithParamInterface<UnreadCase> {};

// Nothing is checked, and the status line names the file and why.
TEST_P(UnreadFileTest, SaysWhyAndChecksNothing) {
    if (GetParam().bytes)
        WriteBytes(folder / GetParam().file, GetParam().bytes);
    CFindLinksDlg dlg({});
    FindIn(dlg, {Path(folder / GetParam().file)});
    EXPECT_TRUE(Rows(dlg).empty());
    EXPECT_TRUE(StatusLine(dlg).startsWith(GetParam().told)) << StatusLine(dlg).toStdString();
    EXPECT_FALSE(Enabled(dlg, "add"));
    EXPECT_TRUE(Enabled(dlg, "find"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadFileTest,
    testing::Values(UnreadCase{"MissingLog", "missing.log", nullptr, "Cannot read missing.log: "},
                    UnreadCase{"MissingExport", "missing.csv", nullptr,
                               "Cannot read missing.csv: "},
                    UnreadCase{"NoLinksExport", "other.csv", "Page,When\r\nhttp://a.example/,x\r\n",
                               "other.csv:1: "}),
    [](const testing::TestParamInfo<UnreadCase>& param) { return param.param.name; });

// Closing the dialog while a page is still being fetched ends its check
// rather than waiting for it, and drops what the threads still had to say.
TEST_F(FindLinksDlgTest, ClosingWhileCheckingEndsTheChecks) {
    WriteBytes(folder / "access.log",
               log + "203.0.113.20 - - [10/Oct/2026:15:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"" +
                   Page("/stall") + "\" \"Mozilla/5.0\"\n");
    {
        CFindLinksDlg dlg({});
        dlg.SetSources({Path(folder / "access.log")});
        dlg.SetSite(QStringLiteral("mysite.example"));
        dlg.show();
        Click(dlg, "find");
        ASSERT_TRUE(
            WaitFor([&] { return dlg.findChild<QProgressBar*>("progress")->value() == 3; }));
        Click(dlg, "close");
        EXPECT_FALSE(dlg.isVisible());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(stalling->MostAtOnce(), 1);
}

// The user's ticks decide, whatever the verdicts, in table order.
TEST_F(FindLinksDlgTest, AddTakesTheTickedPages) {
    WriteBytes(folder / "access.log", log);
    CFindLinksDlg dlg({});
    FindIn(dlg, {Path(folder / "access.log")});
    EXPECT_EQ(dlg.TickedPages(), (std::vector<std::string>{Page("/linking"), Page("/nofollow")}));
    auto* table = dlg.findChild<QTableWidget*>("candidates");
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    table->item(2, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg.TickedPages(), (std::vector<std::string>{Page("/linking"), Page("/plain")}));
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Enabled(dlg, "add"));
}

// Stop ends the transfer under way rather than waiting for it: the page
// that never ends gets no verdict, and the others keep theirs.
TEST_F(FindLinksDlgTest, StopEndsTheChecksAtOnce) {
    WriteBytes(folder / "access.log",
               log + "203.0.113.20 - - [10/Oct/2026:15:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"" +
                   Page("/stall") + "\" \"Mozilla/5.0\"\n");
    CFindLinksDlg dlg({});
    dlg.SetSources({Path(folder / "access.log")});
    dlg.SetSite(QStringLiteral("mysite.example"));
    Click(dlg, "find");
    ASSERT_TRUE(WaitFor([&] { return dlg.findChild<QProgressBar*>("progress")->value() == 3; }));
    ASSERT_TRUE(dlg.Finding());
    EXPECT_TRUE(Enabled(dlg, "stop"));
    EXPECT_FALSE(Enabled(dlg, "add"));
    Click(dlg, "stop");
    EXPECT_FALSE(dlg.Finding());
    std::vector<ShownRow> rows = Rows(dlg);
    ASSERT_EQ(rows.size(), 4u);
    const auto stalled = std::find_if(
        rows.begin(), rows.end(), [&](const ShownRow& row) { return row.page == Page("/stall"); });
    ASSERT_NE(stalled, rows.end());
    EXPECT_EQ(stalled->status, "Not checked");
    EXPECT_FALSE(stalled->ticked);
    rows.erase(stalled);
    EXPECT_EQ(rows, Expected(true));
    EXPECT_EQ(StatusLine(dlg), "Stopped: 3 of 4 pages checked.");
    EXPECT_TRUE(Enabled(dlg, "add"));
    EXPECT_TRUE(Enabled(dlg, "find"));
}

struct SiteGuessCase {
    const char* name;
    std::vector<std::wstring> links;
    const char* host;
};

void PrintTo(const SiteGuessCase& row, std::ostream* out) {
    *out << row.name;
}

class SiteGuessTest : public testing::TestWithParam<SiteGuessCase> {};

TEST_P(SiteGuessTest, OffersTheMostCommonLinkHost) {
    std::vector<LinkRecord> list;
    for (const std::wstring& link : GetParam().links) {
        LinkRecord entry;
        entry.siteUrl = L"http://blog.example/";
        entry.linkUrl = link;
        list.push_back(entry);
    }
    EXPECT_EQ(CFindLinksDlg::MostCommonLinkHost(list).toStdString(), GetParam().host);
    CFindLinksDlg dlg(list);
    auto* site = dlg.findChild<QLineEdit*>("site");
    EXPECT_EQ(site->text().toStdString(), GetParam().host);
    EXPECT_EQ(site->placeholderText(), "mysite.example");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SiteGuessTest,
    testing::Values(SiteGuessCase{"Empty", {}, ""},
                    SiteGuessCase{"SchemeLess", {L"mysite.example/*"}, "mysite.example"},
                    SiteGuessCase{"MostWins",
                                  {L"https://Other.example/", L"mysite.example/*",
                                   L"http://mysite.example/blog", L"https://other.example/x",
                                   L"mysite.example"},
                                  "mysite.example"},
                    SiteGuessCase{"NoHost", {L"mailto:me@mysite.example"}, ""}),
    [](const testing::TestParamInfo<SiteGuessCase>& param) { return param.param.name; });

// From the window: the ticked pages join the list as an import's rows do,
// a page the list holds skipped, and the list saved.
class FindLinksWindowTest : public FindLinksDlgTest {
protected:
    void SetUp() override {
        FindLinksDlgTest::SetUp();
        fs::remove_all(WindowListPath().parent_path());
        fs::create_directories(WindowListPath().parent_path());
        QSettings(QStringLiteral("Quorvane"), QCoreApplication::applicationName()).clear();
        WriteBytes(WindowListPath(), "<Tessarins>\r\n"
                                     "    <Tessarin>\r\n"
                                     "        <Site>" +
                                         Page("/linking") +
                                         "</Site>\r\n"
                                         "        <Link>" +
                                         LinkForSite("mysite.example") +
                                         "</Link>\r\n"
                                         "        <Interval>12</Interval>\r\n"
                                         "        <Enabled>YES</Enabled>\r\n"
                                         "    </Tessarin>\r\n"
                                         "</Tessarins>\r\n");
    }
    void TearDown() override { registry.Stop(); }

    CLinkManager registry;
    LinkListFile listFile;
};

TEST_F(FindLinksWindowTest, AddsTheTickedPagesAndSkipsThoseInTheList) {
    WriteBytes(folder / "access.log", log);
    CTessarinDlg window(registry, listFile);
    QStringList told;
    window.SetMessageFunction([&told](const QString&, const QString& text, bool) { told << text; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString offered;
    bool finished = false;
    WhenModal<CFindLinksDlg>([&](CFindLinksDlg& dlg) {
        offered = dlg.findChild<QLineEdit*>("site")->text();
        dlg.SetSources({Path(folder / "access.log")});
        Click(dlg, "find");
        finished = WaitFor([&] { return !dlg.Finding(); });
        Click(dlg, "add");
    });
    window.Action(CTessarinDlg::kFindLinks)->trigger();
    ASSERT_TRUE(finished);
    EXPECT_EQ(offered, "mysite.example");
    EXPECT_EQ(told, QStringList{"1 added, 1 skipped as duplicates"});
    LinkListFile saved;
    ASSERT_TRUE(saved.Load(WindowListPath()));
    ASSERT_EQ(saved.Entries()->size(), 2u);
    EXPECT_EQ(saved.Entries()->at(0).siteUrl, server.WideUrl("/linking"));
    EXPECT_EQ(saved.Entries()->at(1).siteUrl, server.WideUrl("/nofollow"));
    EXPECT_EQ(saved.Entries()->at(1).linkUrl, L"mysite.example/*");
}

} // namespace

// Writes the pictures of the documentation (docs/*.png): each window or
// control as the user sees it, with made-up entries in every state. Run by
// hand or with the `docs-screenshots` target, never by ctest:
//   QT_QPA_PLATFORM=offscreen build/tests/screenshots/screenshots docs
#include "core/TextConversion.h"
#include "engine/LinkManager.h"
#include "storage/LinkListFile.h"
#include "storage/VerdictLedger.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/WindowHome.h"
#include "ui/AboutDlg.h"
#include "ui/CheckSettingsDlg.h"
#include "ui/EntryHistoryDlg.h"
#include "ui/ExtBannerCtrl.h"
#include "ui/FindLinksDlg.h"
#include "ui/LinkEditorDlg.h"
#include "ui/LinkReportCtrl.h"
#include "ui/ListFilterBar.h"
#include "ui/TessarinDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

bool Save(const QPixmap& picture, const QString& folder, const char* name) {
    const QString path = folder + "/" + name;
    const bool saved = picture.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

LinkRecord Record(const wchar_t* site, const wchar_t* link, LinkStatus status, bool enabled,
                  std::int64_t lastCheck) {
    LinkRecord record;
    record.siteUrl = site;
    record.linkUrl = link;
    record.status = status;
    record.enabled = enabled;
    record.lastCheck = lastCheck;
    return record;
}

// The evidence of a check whose page links through an anchor with this text.
void GiveAnchor(LinkRecord& record, const char* text) {
    if (record.status != LinkStatus::Ok && record.status != LinkStatus::NoFollow)
        return;
    CheckEvidence evidence;
    evidence.httpStatus = 200;
    evidence.bytes = 24 * 1024;
    evidence.seconds = 0.2;
    evidence.anchor = DecidingAnchor{
        "http://mysite.example/", record.status == LinkStatus::NoFollow ? "nofollow" : "", 3, text};
    record.evidence = evidence;
}

// A dozen entries in every state.
void AddDozen(CLinkManager& registry) {
    const std::int64_t now = 1767963840; // a weekday morning
    const struct {
        const wchar_t* site;
        const wchar_t* link;
        LinkStatus status;
        int minutesAgo;
        bool enabled;
    } entries[] = {
        {L"http://blog.northwind.example/2025/best-tools", L"mysite.example", LinkStatus::Ok, 2,
         true},
        {L"http://www.gardenforum.example/thread/8812", L"mysite.example", LinkStatus::NoFollow, 3,
         true},
        {L"http://cookingwithana.example/links", L"mysite.example", LinkStatus::Ok, 5, true},
        {L"http://news.citypaper.example/local/shops", L"mysite.example/shop", LinkStatus::NotFound,
         8, true},
        {L"http://partners.acme.example/resellers", L"www.mysite.example", LinkStatus::Ok, 13,
         true},
        {L"http://wiki.hobbyhub.example/Resources", L"mysite.example", LinkStatus::NoFollow, 21,
         true},
        {L"http://directory.localbiz.example/crafts", L"mysite.example", LinkStatus::Ok, 34, true},
        {L"http://travelnotes.example/lisbon-day-3", L"mysite.example", LinkStatus::NotFound, 55,
         true},
        {L"http://forum.makers.example/t/jigs/221", L"mysite.example", LinkStatus::NoFollow, 89,
         true},
        {L"http://reviews.homegoods.example/brands", L"mysite.example", LinkStatus::Ok, 144, true},
        {L"http://old-blog.example/2019/links", L"mysite.example", LinkStatus::Unchecked, 0, false},
        {L"http://events.guild.example/fair-2026", L"mysite.example", LinkStatus::Unchecked, 0,
         true},
    };
    const char* const anchors[] = {"handmade tools",
                                   "this shop",
                                   "Mysite",
                                   "",
                                   "official reseller",
                                   "mysite.example",
                                   "Crafts & supplies",
                                   "",
                                   "jig plans here",
                                   "Mysite kitchen tools"};
    std::size_t i = 0;
    for (const auto& e : entries) {
        LinkRecord record =
            Record(e.site, e.link, e.status, e.enabled, e.minutesAgo ? now - e.minutesAgo * 60 : 0);
        if (i < std::size(anchors))
            GiveAnchor(record, anchors[i++]);
        registry.AddLink(record);
    }
}

// The main window with the dozen entries, one selected.
bool MainWindow(const QString& folder) {
    fs::remove(WindowListPath());
    CLinkManager registry;
    AddDozen(registry);
    LinkListFile listFile;
    CTessarinDlg dlg(registry, listFile);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    CLinkReportCtrl& list = dlg.List();
    const QRect cell = list.visualRect(list.model()->index(4, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    QTest::qWait(50);
    return Save(dlg.grab(), folder, "main-window.png");
}

// The list alone, wider, with two rows selected.
bool LinkList(const QString& folder) {
    const struct {
        const wchar_t* site;
        const wchar_t* link;
        LinkStatus status;
        bool enabled;
    } rows[] = {
        {L"http://blog.example/2024/05/backlinks", L"mysite.example", LinkStatus::Ok, true},
        {L"http://news.example/weekly", L"mysite.example", LinkStatus::NoFollow, true},
        {L"http://forum.example/thread/8812", L"mysite.example", LinkStatus::NotFound, true},
        {L"http://www.partner.example/links.html", L"mysite.example/shop", LinkStatus::Ok, true},
        {L"http://directory.example/tools/monitoring/backlink-checkers-and-more", L"mysite.example",
         LinkStatus::HttpError, true},
        {L"http://old-host.example/", L"mysite.example", LinkStatus::ServerError, true},
        {L"http://wiki.example/Resources", L"mysite.example", LinkStatus::Ok, false},
        {L"http://reviews.example/desktop-tools", L"mysite.example", LinkStatus::Unchecked, true},
        {L"http://friends.example/blogroll", L"mysite.example", LinkStatus::NoFollow, false},
        {L"http://magazine.example/issue-42", L"mysite.example/press", LinkStatus::Ok, true},
        {L"http://aggregator.example/?q=veltrane", L"mysite.example", LinkStatus::NotFound, true},
        {L"http://mirror.example/archive", L"mysite.example", LinkStatus::Unchecked, false},
    };
    CLinkManager registry; // declared first: the list must go before it
    CLinkReportCtrl list{registry};
    const char* const anchors[] = {
        "backlink monitor", "Veltrane",  "", "our shop", "", "", "desktop tools", "",
        "a friend's site",  "press kit", "", ""};
    std::int64_t time = 1717400000;
    std::size_t i = 0;
    for (const auto& r : rows) {
        LinkRecord record = Record(r.site, r.link, r.status, r.enabled,
                                   r.status == LinkStatus::Unchecked ? 0 : time);
        GiveAnchor(record, anchors[i++]);
        record.id = -1;
        time += 3917;
        registry.AddLink(record);
    }
    list.Initialize();
    list.resize(760, 320);
    list.show();
    list.activateWindow();
    if (!QTest::qWaitForWindowActive(&list))
        return false;
    for (const auto& [row, modifiers] : {std::pair{3, Qt::KeyboardModifiers{}},
                                         std::pair{5, Qt::KeyboardModifiers{Qt::ControlModifier}}})
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                          list.visualRect(list.model()->index(row, 2)).center());
    return Save(list.grab(), folder, "link-list.png");
}

// The list with the tooltip of a Status cell, which tells what the last
// check saw. The tooltip is a window of its own, so it is painted onto the
// list's picture where it shows.
bool SaveWithTooltip(CLinkReportCtrl& list, int row, const QString& folder, const char* name,
                     const std::function<void()>& shown = {});

bool StatusTooltip(const QString& folder) {
    CLinkManager registry; // declared first: the list must go before it
    CLinkReportCtrl list{registry};
    CheckEvidence missed;
    missed.httpStatus = 200;
    missed.bytes = 48 * 1024 + 310;
    missed.seconds = 0.34;
    missed.nearMiss = NearMiss{"https://www.mysite.example/about", "followed by a path (/about)"};
    missed.redirects = {{301, "https://forum.example/thread/8812"}};
    missed.finalUrl = "https://forum.example/thread/8812";
    missed.fetches = 2;
    CheckEvidence followed;
    followed.httpStatus = 200;
    followed.bytes = 20 * 1024;
    followed.seconds = 0.12;
    followed.anchor = DecidingAnchor{"http://mysite.example/", "sponsored", 4, "handmade tools"};
    followed.relSignals = {"sponsored"};
    const struct {
        const wchar_t* site;
        LinkStatus status;
        const CheckEvidence& evidence;
    } rows[] = {
        {L"http://blog.example/2024/05/backlinks", LinkStatus::Ok, followed},
        {L"http://forum.example/thread/8812", LinkStatus::NotFound, missed},
        {L"http://news.example/weekly", LinkStatus::Ok, followed},
    };
    std::int32_t id = 0;
    for (const auto& r : rows) {
        LinkRecord record = Record(r.site, L"mysite.example", r.status, true, 1717400000);
        record.id = ++id;
        record.evidence = r.evidence;
        registry.AddLink(record);
    }
    return SaveWithTooltip(list, 1, folder, "status-tooltip.png");
}

// The list, shown, with the tooltip of row's Status cell painted onto its
// picture where it shows: the tooltip is a window of its own.
bool SaveWithTooltip(CLinkReportCtrl& list, int row, const QString& folder, const char* name,
                     const std::function<void()>& shown) {
    list.Initialize();
    if (shown)
        shown();
    list.resize(760, 150);
    list.show();
    list.activateWindow();
    if (!QTest::qWaitForWindowActive(&list))
        return false;
    const QRect cell = list.visualRect(list.model()->index(row, list.StatusColumn()));
    const QPoint at = cell.center();
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
        return false;
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    if (!tip)
        return false;
    const QPoint tipAt = list.mapFromGlobal(tip->mapToGlobal(QPoint(0, 0)));
    QPixmap picture(std::max(list.width(), tipAt.x() + tip->width()),
                    std::max(list.height(), tipAt.y() + tip->height()));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, list.grab());
    painter.drawPixmap(tipAt, tip->grab());
    painter.end();
    QToolTip::hideText();
    return Save(picture, folder, name);
}

// The window as it opens after a timer's run lost a link: the grey row is
// Lost, its tooltip says what the last check saw and when the link was lost.
bool LostAtStart(const QString& folder) {
    CLinkManager registry; // declared first: the list must go before it
    CLinkReportCtrl list{registry};
    const std::int64_t lost = 1717400000;
    std::vector<RecordedCheck> latest;
    HistoryLosses losses;
    std::int32_t id = 0;
    for (const auto& [site, status] :
         {std::pair{L"http://blog.example/2024/05/backlinks", LinkStatus::Ok},
          std::pair{L"http://forum.example/thread/8812", LinkStatus::NotFound},
          std::pair{L"http://news.example/weekly", LinkStatus::Ok}}) {
        LinkRecord record = Record(site, L"mysite.example", LinkStatus::Unchecked, true, 0);
        record.id = ++id;
        registry.AddLink(record);
        RecordedCheck check;
        check.site = ToUtf8(site);
        check.link = "mysite.example";
        check.time = lost + 3600 * id;
        check.status = status;
        check.evidence = status == LinkStatus::Ok
                             ? "HTTP 200, 20.0 KB in 0.12 s, anchor 5 http://mysite.example/"
                             : "HTTP 200, 48.3 KB in 0.34 s, no anchor to mysite.example "
                               "(https://www.mysite.example/about: followed by a path (/about)), "
                               "2 fetches";
        latest.push_back(check);
        if (status == LinkStatus::NotFound)
            losses.emplace(std::pair(check.site, check.link), check.time);
    }
    return SaveWithTooltip(list, 1, folder, "lost-at-start.png", [&] {
        list.ShowEarlierVerdicts(latest);
        list.ShowEarlierLosses(losses);
    });
}

// An OK row whose page search engines do not index: the mark in its Status
// cell, and the tooltip that says why.
bool IndexabilityMark(const QString& folder) {
    CLinkManager registry; // declared first: the list must go before it
    CLinkReportCtrl list{registry};
    CheckEvidence indexed;
    indexed.httpStatus = 200;
    indexed.bytes = 20 * 1024;
    indexed.seconds = 0.12;
    indexed.anchor = DecidingAnchor{"http://mysite.example/", "", 4, "our workshop"};
    indexed.robotsTxt = RobotsTxtAnswer::Allowed;
    CheckEvidence hidden = indexed;
    hidden.bytes = 31 * 1024 + 200;
    hidden.anchor = DecidingAnchor{"http://www.mysite.example/", "", 12, "Mysite"};
    hidden.noindex = true;
    hidden.robotsTxt = RobotsTxtAnswer::Disallowed;
    const struct {
        const wchar_t* site;
        const CheckEvidence& evidence;
    } rows[] = {
        {L"http://blog.example/2024/05/backlinks", indexed},
        {L"http://tags.example/tag/tools?page=3", hidden},
        {L"http://news.example/weekly", indexed},
    };
    std::int32_t id = 0;
    for (const auto& r : rows) {
        LinkRecord record = Record(r.site, L"mysite.example", LinkStatus::Ok, true, 1717400000);
        record.id = ++id;
        record.evidence = r.evidence;
        registry.AddLink(record);
    }
    return SaveWithTooltip(list, 1, folder, "indexability-mark.png");
}

// The Status tooltip of an entry whose link only a script on the page
// writes: the verdict comes from the page as the browser rendered it.
bool RenderedTooltip(const QString& folder) {
    CLinkManager registry; // declared first: the list must go before it
    CLinkReportCtrl list{registry};
    CheckEvidence rendered;
    rendered.httpStatus = 200;
    rendered.bytes = 31 * 1024 + 120;
    rendered.seconds = 0.21;
    rendered.anchor = DecidingAnchor{"http://mysite.example/", "", 12, "shop online"};
    rendered.rendered = true;
    LinkRecord record = Record(L"http://shop.example/partners", L"mysite.example", LinkStatus::Ok,
                               true, 1717400000);
    record.id = 1;
    record.evidence = rendered;
    registry.AddLink(record);
    list.Initialize();
    list.resize(760, 90);
    list.show();
    list.activateWindow();
    if (!QTest::qWaitForWindowActive(&list))
        return false;
    const QPoint at = list.visualRect(list.model()->index(0, list.StatusColumn())).center();
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
        return false;
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    if (!tip)
        return false;
    const QPoint tipAt = list.mapFromGlobal(tip->mapToGlobal(QPoint(0, 0)));
    QPixmap picture(std::max(list.width(), tipAt.x() + tip->width()),
                    std::max(list.height(), tipAt.y() + tip->height()));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, list.grab());
    painter.drawPixmap(tipAt, tip->grab());
    painter.end();
    QToolTip::hideText();
    return Save(picture, folder, "rendered-tooltip.png");
}

// The banner as the main window sets it up, its close button in the hover
// look, drawn as on a true-colour screen.
bool Banner(const QString& folder) {
    class TrueColourBanner : public CExtBannerCtrl {
    public:
        using CExtBannerCtrl::CExtBannerCtrl;

    protected:
        int ScreenDepth() const override { return 32; }
    };
    QWidget window;
    auto* banner = new TrueColourBanner(&window);
    window.resize(680, 60);
    banner->setGeometry(0, 0, 680, 50);
    banner->marginLeft = 10;
    banner->marginTop = 5;
    banner->bodyIndent = 1;
    banner->lineGap = 5;
    banner->startColor = QColor(101, 141, 190);
    banner->endColor = banner->palette().color(QPalette::Midlight);
    window.show();
    QTest::mouseMove(&window, QPoint(679, 59));
    QTest::mouseMove(banner, banner->CloseButtonRect().center());
    return Save(banner->grab(), folder, "banner.png");
}

bool LinkSettings(const QString& folder) {
    CLinkEditorDlg dlg;
    dlg.show();
    LinkRecord entry;
    entry.siteUrl = L"http://blog.example/2024/05/favourite-tools";
    entry.linkUrl = L"mysite.example/*";
    entry.intervalHours = 24;
    dlg.SetFields(entry);
    return Save(dlg.grab(), folder, "link-settings.png");
}

// The main window in the middle of a round: what the worker's notices
// make of it, sent here by hand.
bool Progress(const QString& folder) {
    fs::remove(WindowListPath());
    const std::int64_t now = 1767963840;
    CLinkManager registry;
    const wchar_t* sites[] = {
        L"http://blog.northwind.example/2025/best-tools",
        L"http://www.gardenforum.example/t/8812",
        L"http://cookingwithana.example/links",
        L"http://news.citypaper.example/shops",
        L"http://partners.acme.example/resellers",
        L"http://wiki.hobbyhub.example/Resources",
        L"http://directory.localbiz.example/crafts",
        L"http://travelnotes.example/lisbon",
        L"http://forum.makers.example/t/jigs/221",
        L"http://reviews.homegoods.example/brands",
    };
    int i = 0;
    for (const wchar_t* site : sites) {
        const bool done = i < 4;
        registry.AddLink(
            Record(site, L"mysite.example",
                   done ? (i == 2 ? LinkStatus::NoFollow : LinkStatus::Ok) : LinkStatus::Unchecked,
                   true, done ? now - 30 + i : 0));
        ++i;
    }
    LinkListFile listFile;
    CTessarinDlg dlg(registry, listFile);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    CLinkReportCtrl& list = dlg.List();
    emit list.roundStarted(10'000, 16);
    for (int n = 0; n < 412; ++n)
        emit list.checkFinished();
    const std::vector<LinkRecord> entries = registry.GetLinks();
    for (std::size_t n = 4; n < 8; ++n)
        list.OnCheckStarted(entries[n].id);
    QTest::qWait(50);
    return Save(dlg.grab(), folder, "progress.png");
}

// The dozen entries cut down by the toolbar's filter: a text typed into the
// field, or a status chosen, with the list sorted by a column.
bool Filter(const QString& folder, const char* text, int status, int sortColumn, int clicks,
            const char* file) {
    fs::remove(WindowListPath());
    CLinkManager registry;
    AddDozen(registry);
    LinkListFile listFile;
    CTessarinDlg dlg(registry, listFile);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    CLinkReportCtrl& list = dlg.List();
    QHeaderView* header = list.horizontalHeader();
    for (int click = 0; click < clicks; ++click)
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(sortColumn) + 10, header->height() / 2));
    QTest::keyClicks(&dlg.FilterBar().TextField(), QString::fromUtf8(text));
    dlg.FilterBar().StatusChoice().setCurrentIndex(status);
    QTest::qWait(50);
    return Save(dlg.grab(), folder, file);
}

bool FilterText(const QString& folder) {
    return Filter(folder, "forum", 0, 3, 1, "filter.png");
}

bool StatusFilterShot(const QString& folder) {
    return Filter(folder, "", 1, 4, 2, "status-filter.png");
}

bool Settings(const QString& folder) {
    CCheckSettingsDlg dlg;
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    return Save(dlg.grab(), folder, "settings.png");
}

bool History(const QString& folder) {
    LinkRecord entry = Record(L"http://blog.northwind.example/2025/best-tools", L"mysite.example",
                              LinkStatus::Ok, true, 0);
    std::vector<RecordedCheck> checks;
    const std::int64_t start = 1765000000;
    const struct {
        int hours;
        LinkStatus status;
        int http;
    } runs[] = {{0, LinkStatus::Ok, 200},        {12, LinkStatus::Ok, 200},
                {24, LinkStatus::Ok, 200},       {36, LinkStatus::NotFound, 200},
                {48, LinkStatus::NotFound, 200}, {60, LinkStatus::ServerError, 0},
                {72, LinkStatus::NoFollow, 200}, {84, LinkStatus::Ok, 200},
                {96, LinkStatus::Ok, 200},       {108, LinkStatus::Ok, 200}};
    for (const auto& run : runs) {
        RecordedCheck check;
        check.site = "http://blog.northwind.example/2025/best-tools";
        check.link = "mysite.example";
        check.time = start + run.hours * 3600;
        check.status = run.status;
        check.httpStatus = run.http;
        check.transferEnd = run.http ? "complete" : "failed";
        checks.insert(checks.begin(), check);
    }
    CEntryHistoryDlg dlg(entry, start + 116 * 3600);
    dlg.ShowChecks(checks);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    return Save(dlg.grab(), folder, "history.png");
}

// A first start: the window with no list yet says how to fill it.
bool EmptyWindow(const QString& folder) {
    fs::remove(WindowListPath());
    CLinkManager registry;
    LinkListFile listFile;
    CTessarinDlg dlg(registry, listFile);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    return Save(dlg.grab(), folder, "empty-window.png");
}

// A spreadsheet of 300 backlinks through File > Import, then a round's
// verdicts: the Status colours and the totals in the status bar.
bool ImportedList(const QString& folder) {
    fs::remove(WindowListPath());
    const fs::path csv = WindowListPath().parent_path() / "backlinks.csv";
    {
        std::FILE* file = std::fopen(csv.c_str(), "w");
        if (!file)
            return false;
        std::fputs("Site,Link,Interval\n", file);
        const char* hosts[] = {"blog", "news", "forum", "wiki", "reviews", "directory"};
        for (int i = 1; i <= 300; ++i)
            std::fprintf(file, "https://%s.site%03d.example/post-%d,https://mysite.example/,%d\n",
                         hosts[i % 6], i, i * 7 % 1000, i % 3 == 0 ? 24 : 12);
        std::fclose(file);
    }
    CLinkManager registry;
    LinkListFile listFile;
    CTessarinDlg dlg(registry, listFile);
    dlg.SetAskPathFunction([&csv](bool) { return QString::fromStdString(csv.string()); });
    dlg.SetMessageFunction([](const QString&, const QString&, bool) {});
    dlg.resize(900, 560);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    dlg.Action(CTessarinDlg::kImport)->trigger();
    const std::int64_t now = 1767963840;
    int i = 0;
    for (LinkRecord entry : registry.GetLinks()) {
        ++i;
        entry.status = i % 17 == 3   ? LinkStatus::NotFound
                       : i % 11 == 5 ? LinkStatus::NoFollow
                       : i % 43 == 7 ? LinkStatus::HttpError
                       : i % 61 == 9 ? LinkStatus::ServerError
                                     : LinkStatus::Ok;
        entry.lastCheck = now - i * 37; // a round over the last three hours
        registry.UpdateLink(entry);
    }
    dlg.List().Repopulate();
    emit dlg.List().checkFinished(); // the status bar counts again
    QTest::qWait(400);
    return Save(dlg.grab(), folder, "imported-list.png");
}

// Link > Add as it opens: an example address in each empty field.
bool AddDialog(const QString& folder) {
    CLinkEditorDlg dlg;
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    dlg.findChild<QLineEdit*>("interval")->setFocus(); // the examples show in unfocused fields
    return Save(dlg.grab(), folder, "add-dialog.png");
}

bool About(const QString& folder) {
    CAboutDlg dlg;
    dlg.show();
    return Save(dlg.grab(), folder, "about.png");
}

// File > Find Links once a site's access log is read and its referring
// pages checked, served here on the loopback address.
bool FindLinks(const QString& folder) {
    LoopbackServer server;
    const struct {
        const char* path;
        const char* body;
        int visits;
    } pages[] = {
        {"/2026/best-tools", R"(<p><a href="https://mysite.example/">MySite's checker</a></p>)",
         41},
        {"/forum/thread-1187", R"(<a rel="nofollow" href="https://mysite.example/">here</a>)", 17},
        {"/reviews/backlink-monitors",
         R"(<a href="https://mysite.example/download">a desktop backlink monitor</a>)", 9},
        {"/links/resources", R"(<a href="https://other.example/">another site</a>)", 3},
        {"/wiki/Link_checking", R"(<a rel="ugc nofollow" href="mysite.example">mysite</a>)", 2},
    };
    for (const auto& page : pages)
        server.Page(page.path, std::string("<html><body>") + page.body + "</body></html>");
    server.Start();
    std::string log;
    for (const auto& page : pages) {
        for (int i = 0; i < page.visits; ++i)
            log += "203.0.113.7 - - [10/Oct/2026:13:55:36 +0000] \"GET / HTTP/1.1\" 200 2326 \"" +
                   server.Url(page.path) + "\" \"Mozilla/5.0\"\n";
    }
    const fs::path path = WindowListPath().parent_path() / "access.log";
    fs::create_directories(path.parent_path());
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file)
            return false;
        std::fputs(log.c_str(), file);
        std::fclose(file);
    }
    CFindLinksDlg dlg({});
    dlg.SetSources({QString::fromStdString(path.string())});
    dlg.SetSite(QStringLiteral("mysite.example"));
    dlg.resize(760, 330);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    dlg.findChild<QPushButton*>("find")->click();
    for (int i = 0; i < 500 && dlg.Finding(); ++i)
        QTest::qWait(20);
    return Save(dlg.grab(), folder, "find-links.png");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The same pictures on every machine: no display, the clock's times in
    // UTC, and settings of nobody's.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    tzset();
    WindowHome();
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    fs::create_directories(argv[1]);
    bool all = true;
    for (const auto& shot :
         {MainWindow, LinkList, StatusTooltip, Banner, LinkSettings, About, IndexabilityMark,
          RenderedTooltip, Progress, Settings, History, FilterText, StatusFilterShot, EmptyWindow,
          ImportedList, AddDialog, LostAtStart, FindLinks})
        all = shot(folder) && all;
    return all ? 0 : 1;
}

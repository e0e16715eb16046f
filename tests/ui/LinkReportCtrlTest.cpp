#include "ui/LinkReportCtrl.h"
#include "core/EvidenceText.h"
#include "engine/LinkManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ShownToolTip.h"
#include "tests/support/StatusTextCases.h"
#include "tests/support/TestRecords.h"
#include "ui/ExtReportModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

LinkRecord Entry(std::int32_t id, const char* site, bool enabled = true,
                 LinkStatus status = LinkStatus::Unchecked, std::int64_t lastCheck = 0) {
    return TestEntry({.id = id,
                      .site = std::wstring(site, site + std::strlen(site)),
                      .enabled = enabled,
                      .status = status,
                      .lastCheck = lastCheck});
}

// A list over its own registry holding entries with ids 1 to rows.
class LinkListFixture : public testing::Test {
protected:
    LinkListFixture() { list.resize(680, 240); }

    void Fill(int rows) {
        for (int id = 1; id <= rows; ++id)
            registry.AddLink(Entry(id, "http://blog.example/post"));
        list.Initialize();
    }

    void ShowActive() {
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    }

    // The worker has finished a check of entry id and stored it.
    void Checked(std::int32_t id) { list.OnLinkChecked(registry.GetLink(id), {}); }

    QPoint CellCentre(int row, int column) const {
        return list.visualRect(list.model()->index(row, column)).center();
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, CellCentre(row, 2));
    }

    std::vector<std::int32_t> RowIds() const {
        std::vector<std::int32_t> ids;
        for (int row = 0; row < list.GetItemCount(); ++row)
            ids.push_back(list.GetRowId(row));
        return ids;
    }

    std::vector<std::int32_t> RegistryIds() const {
        std::vector<std::int32_t> ids;
        for (const LinkRecord& entry : registry.GetLinks())
            ids.push_back(entry.id);
        return ids;
    }

    QColor RowBackground(const QImage& image, int row) const {
        const QPoint inViewport(list.viewport()->width() - 4,
                                list.rowViewportPosition(row) + list.rowHeight(row) / 2);
        return image.pixelColor(list.viewport()->mapTo(&list, inViewport));
    }

    // The darkest pixel of a cell: the colour of its text, as glyph stems
    // are solid and stripes and grid are lighter.
    QColor TextColourOfCell(const QImage& image, int row, int column) const {
        const QRect cell = list.visualRect(list.model()->index(row, column))
                               .translated(list.viewport()->mapTo(&list, QPoint(0, 0)));
        QColor darkest(Qt::white);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y).lightness() < darkest.lightness())
                    darkest = image.pixelColor(x, y);
        return darkest;
    }

    CLinkManager registry; // declared first: the list must go before it
    CLinkReportCtrl list{registry};
};

TEST_F(LinkListFixture, ColumnsAndTheModel) {
    QAbstractItemModelTester tester(list.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Fill(2);
    const struct {
        const char* title;
        Qt::Alignment alignment;
    } columns[] = {{"#", Qt::AlignLeft},      {"Site", Qt::AlignLeft},
                   {"Link", Qt::AlignLeft},   {"Anchor", Qt::AlignLeft},
                   {"Status", Qt::AlignLeft}, {"Last check", Qt::AlignRight}};
    ASSERT_EQ(list.GetColumnCount(), 6);
    for (int column = 0; column < 6; ++column) {
        SCOPED_TRACE(columns[column].title);
        EXPECT_EQ(list.model()->headerData(column, Qt::Horizontal).toString(),
                  columns[column].title);
        EXPECT_EQ(list.ReportModel().ColumnAlignment(column), columns[column].alignment);
    }
    EXPECT_EQ(list.rowHeight(0), list.SmallIconSize() + 6);

    // The widest texts of the narrow columns fit without being cut.
    LinkRecord entry = registry.GetLink(1);
    entry.status = LinkStatus::ServerError;
    entry.lastCheck = 1700000000;
    list.UpdateEntry(entry);
    list.SetItemText(0, list.NumberColumn(), "99");
    for (const int column : {list.NumberColumn(), list.StatusColumn(), list.LastCheckColumn()})
        EXPECT_EQ(list.GetToolTipText(0, column), "") << list.GetItemText(0, column).toStdString();

    list.AddEntry(Entry(-1, "http://c.example/"));
    list.selectAll();
    list.RemoveSelected();
}

TEST_F(LinkListFixture, RowShowsEntry) {
    registry.AddLink(Entry(7, "http://blog.example/post", true, LinkStatus::Unchecked));
    list.Initialize();
    EXPECT_EQ(list.GetRowTexts(0),
              QStringList({"1", "http://blog.example/post", "mysite.example", "", "", ""}));
    EXPECT_EQ(list.GetRowId(0), 7);
    const CellData& site = CExtReportCtrl::GetCellData(list.GetRowData(0), list.SiteColumn());
    EXPECT_FALSE(site.icon.isNull());
}

class StatusTexts : public LinkListFixture, public testing::WithParamInterface<StatusTextCase> {};

TEST_P(StatusTexts, StatusCellShowsVerdictText) {
    Fill(1);
    LinkRecord entry = registry.GetLink(1);
    entry.status = static_cast<LinkStatus>(GetParam().code);
    list.UpdateEntry(entry);
    EXPECT_EQ(list.GetItemText(0, list.StatusColumn()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, StatusTexts, testing::ValuesIn(StatusTextCases()));

TEST_F(LinkListFixture, RecheckUnderWayKeepsThePreviousTime) {
    Fill(1);
    LinkRecord entry = registry.GetLink(1);
    entry.lastCheck = 1700000000;
    entry.status = LinkStatus::Ok;
    list.UpdateEntry(entry);
    const QString shown = list.GetItemText(0, list.LastCheckColumn());
    ASSERT_FALSE(shown.isEmpty());

    entry.lastCheck = 0; // what a refresh does to the entry before its check
    registry.UpdateLink(entry);
    Checked(1);
    EXPECT_EQ(list.GetItemText(0, list.LastCheckColumn()), shown);
}

TEST_F(LinkListFixture, AddEntryRegistersAndAppendsWithoutChangingCallersRecord) {
    Fill(1);
    const LinkRecord fresh = Entry(-1, "http://new.example/");
    list.AddEntry(fresh);
    EXPECT_EQ(fresh.id, -1);
    ASSERT_EQ(list.GetItemCount(), 2);
    const std::int32_t id = list.GetRowId(1);
    EXPECT_NE(id, -1);
    EXPECT_EQ(registry.GetLink(id).siteUrl, L"http://new.example/");
    EXPECT_EQ(list.GetItemText(1, list.NumberColumn()), "2");
}

TEST_F(LinkListFixture, UpdateAndRefreshOfUnknownIdsTouchNoRow) {
    Fill(2);
    const QStringList before = list.GetRowTexts(1);
    list.UpdateEntry(Entry(99, "http://elsewhere.example/")); // no such row or entry
    Checked(42);
    EXPECT_EQ(list.GetRowTexts(1), before);
    EXPECT_EQ(RegistryIds(), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(LinkListFixture, RemoveSelectedRenumbersAndKeepsIds) {
    Fill(5);
    list.selectRow(1);
    list.selectionModel()->select(list.model()->index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.RemoveSelected();
    EXPECT_EQ(RowIds(), (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(RegistryIds(), (std::vector<std::int32_t>{1, 3, 5}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list.GetItemText(row, list.NumberColumn()), QString::number(row + 1));

    list.clearSelection();
    list.RemoveSelected();
    EXPECT_EQ(RowIds(), (std::vector<std::int32_t>{1, 3, 5}));
}

TEST_F(LinkListFixture, RemovingRunsOfRowsKeepsEveryOtherRowFindableById) {
    Fill(9);
    for (const int row : {0, 1, 3, 4, 5, 8})
        list.selectionModel()->select(list.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.RemoveSelected();
    EXPECT_EQ(RowIds(), (std::vector<std::int32_t>{3, 7, 8}));
    EXPECT_EQ(RegistryIds(), (std::vector<std::int32_t>{3, 7, 8}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list.GetItemText(row, list.NumberColumn()), QString::number(row + 1));

    registry.UpdateLink(
        Entry(7, "http://blog.example/post", true, LinkStatus::NotFound, 1700000000));
    Checked(7);
    EXPECT_EQ(list.GetItemText(1, list.StatusColumn()), "Not Found");
    list.UpdateEntry(Entry(8, "http://moved.example/"));
    EXPECT_EQ(list.GetItemText(2, list.SiteColumn()), "http://moved.example/");
    EXPECT_EQ(list.FindRow(3), 0);
    EXPECT_EQ(list.FindRow(1), -1);
}

// The entry counts as selected by where the user last started a selection,
// not by which rows are selected now.
TEST_F(LinkListFixture, SelectedEntryFollowsTheSelectionMark) {
    Fill(5);
    ShowActive();
    EXPECT_EQ(list.GetSelectedEntry().id, -1); // nothing clicked yet

    Click(1);
    EXPECT_EQ(list.GetSelectedEntry().id, 2);

    // Shift extends from the mark: rows 1 to 3 selected, the focus on row
    // 1, but the mark stays where the selection began.
    Click(3);
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(list.GetSelectedRows(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(list.GetSelectedEntry().id, 4);

    // Ctrl-click takes row 0 out of the selection and still holds the mark.
    Click(0);
    Click(0, Qt::ControlModifier);
    EXPECT_TRUE(list.GetSelectedRows().isEmpty());
    EXPECT_EQ(list.GetSelectedEntry().id, 1);

    // The keyboard moves the mark like a click; Shift+arrow extends.
    QTest::keyClick(list.viewport(), Qt::Key_Down);
    EXPECT_EQ(list.GetSelectedEntry().id, 2);
    QTest::keyClick(list.viewport(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list.GetSelectedEntry().id, 2);

    // A removed row no longer names an entry; rows below keep theirs.
    Click(4);
    list.SetSelectionMark(4);
    list.clearSelection();
    list.selectRow(0);
    list.RemoveSelected();
    EXPECT_EQ(list.GetSelectedEntry().id, 5);
    Click(1);
    list.RemoveSelected();
    EXPECT_EQ(list.GetSelectedEntry().id, -1);
}

TEST_F(LinkListFixture, StripesAndDisabledRowColour) {
    registry.AddLink(Entry(1, "http://a.example/"));
    registry.AddLink(Entry(2, "http://b.example/", false));
    registry.AddLink(Entry(3, "http://c.example/"));
    list.Initialize();
    ShowActive();
    const QColor even(235, 238, 245);
    const QColor disabledText = list.palette().color(QPalette::Disabled, QPalette::Text);
    const QColor normalText = list.palette().color(QPalette::Active, QPalette::Text);
    ASSERT_NE(disabledText.rgb(), normalText.rgb());

    QImage image = list.grab().toImage();
    EXPECT_EQ(RowBackground(image, 0), even);
    EXPECT_EQ(RowBackground(image, 1), QColor(Qt::white));
    EXPECT_EQ(RowBackground(image, 2), even);
    const int link = list.LinkColumn();
    EXPECT_EQ(TextColourOfCell(image, 1, link).rgb(), disabledText.rgb());
    EXPECT_EQ(TextColourOfCell(image, 0, link).rgb(), normalText.rgb());

    LinkRecord entry = registry.GetLink(2);
    entry.enabled = true;
    list.UpdateEntry(entry);
    image = list.grab().toImage();
    EXPECT_EQ(TextColourOfCell(image, 1, link).rgb(), normalText.rgb());

    list.selectRow(0);
    list.RemoveSelected();
    list.clearSelection();
    image = list.grab().toImage();
    EXPECT_EQ(RowBackground(image, 0), QColor(235, 238, 245));
    EXPECT_EQ(RowBackground(image, 1), QColor(Qt::white));
}

TEST_F(LinkListFixture, SameSiteSharesOneCachedIcon) {
    registry.AddLink(Entry(1, "http://a.example/"));
    registry.AddLink(Entry(2, "http://a.example/"));
    registry.AddLink(Entry(3, "http://A.example/"));
    list.Initialize();
    const auto icon = [&](int row) {
        return CExtReportCtrl::GetCellData(list.GetRowData(row), list.SiteColumn()).icon.cacheKey();
    };
    EXPECT_EQ(icon(0), icon(1));
    EXPECT_EQ(icon(0), icon(2));
}

} // namespace

namespace {

CheckEvidence NotFoundEvidence() {
    CheckEvidence evidence;
    evidence.httpStatus = 200;
    evidence.bytes = 2048;
    evidence.seconds = 0.25;
    evidence.nearMiss = NearMiss{"https://mysite.example/about", "followed by a path (/about)"};
    return evidence;
}

// The Status cell's tooltip tells what the last check saw; the other cells,
// and a Status cell without evidence, keep the list's rule.
TEST_F(LinkListFixture, StatusTooltipShowsTheEvidenceOfTheLastCheck) {
    LinkRecord checked = Entry(1, "http://blog.example/post", true, LinkStatus::NotFound, 1);
    checked.evidence = NotFoundEvidence();
    registry.AddLink(checked);
    registry.AddLink(Entry(2, "http://blog.example/other", true, LinkStatus::NotFound, 1));
    list.Initialize();

    const QString expected =
        QString::fromStdString(EvidenceText(NotFoundEvidence(), "mysite.example"));
    EXPECT_EQ(expected, "HTTP 200, 2.0 KB in 0.25 s, no anchor to mysite.example "
                        "(https://mysite.example/about: followed by a path (/about))");
    EXPECT_EQ(list.GetToolTipText(0, list.StatusColumn()), expected);
    EXPECT_EQ(list.GetToolTipText(1, list.StatusColumn()), "");
    for (const int column : {list.NumberColumn(), list.LinkColumn(), list.LastCheckColumn()})
        EXPECT_EQ(list.GetToolTipText(0, column), "") << column;

    ShowActive();
    const QPoint inCell = CellCentre(0, list.StatusColumn());
    QHelpEvent help(QEvent::ToolTip, inCell, list.viewport()->mapToGlobal(inCell));
    QCoreApplication::sendEvent(list.viewport(), &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(ShownToolTip(QToolTip::text()), expected);
    QToolTip::hideText();
}

// A page chooses its anchors' rel: markup in it shows as the characters
// the page sent, and however long and deep it is, the tooltip stays short
// and the window alive (nested tables used to crash Qt's text layout).
struct HostileRelCase {
    const char* name;
    QString rel;
    QString shown; // a part of the rel the tooltip shows as it is
};

void PrintTo(const HostileRelCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileStatusTooltip : public LinkListFixture,
                             public testing::WithParamInterface<HostileRelCase> {};

TEST_P(HostileStatusTooltip, ShowsThePageTextAsPlainTextAndShort) {
    LinkRecord checked = Entry(1, "http://blog.example/post", true, LinkStatus::Ok, 1);
    checked.evidence.emplace();
    checked.evidence->httpStatus = 200;
    checked.evidence->anchor =
        DecidingAnchor{"http://mysite.example/", GetParam().rel.toStdString(), 0};
    registry.AddLink(checked);
    list.Initialize();
    ShowActive();

    const QPoint inCell = CellCentre(0, list.StatusColumn());
    QHelpEvent help(QEvent::ToolTip, inCell, list.viewport()->mapToGlobal(inCell));
    QCoreApplication::sendEvent(list.viewport(), &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    const QString shown = ShownToolTip(QToolTip::text());
    EXPECT_TRUE(shown.startsWith("HTTP 200, 0 B in 0.00 s, anchor 1 http://mysite.example/ rel=\""))
        << shown.left(200).toStdString();
    EXPECT_TRUE(shown.contains(GetParam().shown)) << shown.left(200).toStdString();
    EXPECT_LE(shown.size(), 400);
    QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(
    Rels, HostileStatusTooltip,
    testing::Values(
        HostileRelCase{"heading_and_local_image",
                       "<h1>x</h1><img src='/usr/share/icons/hicolor/48x48/apps/x.png'>",
                       "<h1>x</h1><img src='/usr/share/icons/hicolor/48x48/apps/x.png'>"},
        HostileRelCase{"tables_nested_3000_deep",
                       QStringLiteral("<table><tr><td>").repeated(3000) + "x",
                       "<table><tr><td><table><tr><td>"}),
    [](const testing::TestParamInfo<HostileRelCase>& row) { return std::string(row.param.name); });

// A check by the worker reaches the tooltip with its verdict: a ugc link
// passes no credit.
TEST_F(LinkListFixture, WorkerCheckShowsItsEvidence) {
    LoopbackServer server;
    server.Page("/", R"(<a href="http://mysite.example/" rel="ugc">me</a>)");
    server.Start();
    LinkRecord entry = Entry(1, "");
    entry.siteUrl = server.WideUrl("/");
    registry.AddLink(entry);
    list.Initialize();
    registry.RefreshAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return list.GetItemText(0, list.StatusColumn()) == "No Follow"; }, 5000));
    registry.Stop();
    const QString tip = list.GetToolTipText(0, list.StatusColumn());
    EXPECT_TRUE(tip.startsWith("HTTP 200, 49 B in ")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(R"(anchor 1 http://mysite.example/ "me" rel="ugc", rel ugc)"))
        << tip.toStdString();
    EXPECT_EQ(list.GetItemText(0, list.AnchorColumn()), "me");
}

// Only an OK row whose page search engines do not index carries the mark;
// its tooltip says why.
TEST_F(LinkListFixture, StatusCellMarksAnOkLinkOnAnUnindexedPage) {
    const auto evidence = [](auto change) {
        CheckEvidence e;
        e.httpStatus = 200;
        e.robotsTxt = RobotsTxtAnswer::Allowed;
        change(e);
        return std::optional(e);
    };
    const struct {
        LinkStatus status;
        std::optional<CheckEvidence> evidence;
        bool marked;
    } rows[] = {
        {LinkStatus::Ok, evidence([](CheckEvidence& e) { e.noindex = true; }), true},
        {LinkStatus::Ok, evidence([](CheckEvidence& e) { e.canonical = "http://a.example/"; }),
         true},
        {LinkStatus::Ok,
         evidence([](CheckEvidence& e) { e.robotsTxt = RobotsTxtAnswer::Disallowed; }), true},
        {LinkStatus::Ok, evidence([](CheckEvidence&) {}), false},
        {LinkStatus::Ok, evidence([](CheckEvidence& e) { e.robotsTxt = RobotsTxtAnswer::Unknown; }),
         false},
        {LinkStatus::NotFound, evidence([](CheckEvidence& e) { e.noindex = true; }), false},
        {LinkStatus::Ok, std::nullopt, false},
    };
    std::int32_t id = 0;
    for (const auto& row : rows) {
        LinkRecord record = Entry(++id, "http://blog.example/post", true, row.status, 1);
        record.evidence = row.evidence;
        registry.AddLink(record);
    }
    list.Initialize();
    for (int row = 0; row < static_cast<int>(std::size(rows)); ++row) {
        const QVariant icon =
            list.model()->index(row, list.StatusColumn()).data(Qt::DecorationRole);
        EXPECT_EQ(icon.isValid(), rows[row].marked) << row;
    }
    EXPECT_TRUE(list.GetToolTipText(0, list.StatusColumn())
                    .endsWith("not indexable: the page says noindex"));

    // A later check that finds the page indexable takes the mark away.
    LinkRecord fixed = registry.GetLink(1);
    fixed.evidence->noindex = false;
    list.UpdateEntry(fixed);
    EXPECT_FALSE(list.model()->index(0, list.StatusColumn()).data(Qt::DecorationRole).isValid());
}

} // namespace

namespace {

TEST_F(LinkListFixture, NumberColumnFitsTheLargestNumber) {
    Fill(10'000);
    const int last = list.GetItemCount() - 1;
    EXPECT_EQ(list.GetItemText(last, list.NumberColumn()), "10000");
    // A tooltip appears exactly when a cell's text is cut.
    EXPECT_EQ(list.GetToolTipText(last, list.NumberColumn()), "");
}

} // namespace

namespace {

// Sorting and filtering: the view shows the rows in another order or fewer
// of them, and every row, id and command still names the list's own rows.
class SortFilterFixture : public LinkListFixture {
protected:
    void Add(std::int32_t id, const char* site, const char* link, LinkStatus status,
             std::int64_t lastCheck) {
        LinkRecord record = Entry(id, site, true, status, lastCheck);
        record.linkUrl = std::wstring(link, link + std::strlen(link));
        registry.AddLink(record);
    }

    // Entry id's last check was decided by an anchor with this text.
    void SetAnchor(std::int32_t id, const char* text) {
        LinkRecord record = registry.GetLink(id);
        record.evidence.emplace();
        record.evidence->httpStatus = 200;
        record.evidence->anchor = DecidingAnchor{"http://mysite.example/", "", 0, text};
        registry.UpdateLink(record);
    }

    // The ids in the order the view shows them.
    std::vector<std::int32_t> ShownIds() const {
        std::vector<std::int32_t> ids;
        for (int viewRow = 0; viewRow < list.GetVisibleCount(); ++viewRow)
            ids.push_back(list.GetRowId(list.ItemRow(viewRow)));
        return ids;
    }

    void ClickHeader(int column) {
        QHeaderView* header = list.horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

    int Column(const char* name) const {
        const std::string n = name;
        return n == "#"        ? list.NumberColumn()
               : n == "Site"   ? list.SiteColumn()
               : n == "Anchor" ? list.AnchorColumn()
               : n == "Status" ? list.StatusColumn()
                               : list.LastCheckColumn();
    }
};

struct SortCase {
    const char* name;
    std::vector<const char*> clicks; // column titles, in order
    std::vector<std::int32_t> shown;
};

class SortTest : public SortFilterFixture, public testing::WithParamInterface<SortCase> {};

TEST_P(SortTest, HeaderClicksSortAndNumberGivesBackTheListOrder) {
    Add(1, "http://c.example/", "mysite.example", LinkStatus::NotFound, 1'700'000'300);
    Add(2, "http://A.example/", "mysite.example", LinkStatus::Ok, 1'700'000'100);
    Add(3, "http://b.example/", "mysite.example", LinkStatus::HttpError, 1'700'000'200);
    SetAnchor(1, "zebra crossing");
    SetAnchor(2, "Apple pie");
    list.Initialize();
    ShowActive();
    for (const char* column : GetParam().clicks)
        ClickHeader(Column(column));
    EXPECT_EQ(ShownIds(), GetParam().shown);
    // The numbers are the list's positions, however the rows are shown.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list.GetItemText(row, list.NumberColumn()), QString::number(row + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, SortTest,
    testing::Values(SortCase{"SiteIgnoringCase", {"Site"}, {2, 3, 1}},
                    SortCase{"SiteTwiceIsDescending", {"Site", "Site"}, {1, 3, 2}},
                    SortCase{"StatusText", {"Status"}, {3, 1, 2}},
                    // An entry without an anchor shows none, and sorts first.
                    SortCase{"AnchorTextIgnoringCase", {"Anchor"}, {3, 2, 1}},
                    SortCase{"AnchorTwiceIsDescending", {"Anchor", "Anchor"}, {1, 2, 3}},
                    SortCase{"LastCheckByTime", {"Last check"}, {2, 3, 1}},
                    SortCase{"NumberAfterSiteIsListOrder", {"Site", "#"}, {1, 2, 3}},
                    SortCase{"NumberTwiceIsStillListOrder", {"#", "#"}, {1, 2, 3}}),
    [](const auto& row) { return std::string(row.param.name); });

struct FilterCase {
    const char* name;
    const char* text;
    StatusFilter status;
    std::vector<std::int32_t> shown;
};

class FilterTest : public SortFilterFixture, public testing::WithParamInterface<FilterCase> {
protected:
    // 1 and 4 on the blog, 2 linking to the shop, 3 OK on a noindex page,
    // 5 lost by a check of this run, 6 Not Found in an earlier run only.
    void SetUp() override {
        Add(1, "http://Blog.example/a", "mysite.example", LinkStatus::Ok, 1);
        Add(2, "http://news.example/", "shop.example", LinkStatus::NotFound, 1);
        Add(3, "http://forum.example/", "mysite.example", LinkStatus::Ok, 1);
        Add(4, "http://blog.example/b", "mysite.example", LinkStatus::Unchecked, 0);
        Add(5, "http://wiki.example/", "mysite.example", LinkStatus::Ok, 1);
        Add(6, "http://old.example/", "mysite.example", LinkStatus::Unchecked, 0);
        LinkRecord noindex = registry.GetLink(3);
        noindex.evidence.emplace();
        noindex.evidence->httpStatus = 200;
        noindex.evidence->noindex = true;
        registry.UpdateLink(noindex);
        SetAnchor(1, "Fresh Coffee beans");
        list.Initialize();
        LinkRecord lost = registry.GetLink(5);
        lost.status = LinkStatus::NoFollow;
        lost.lastCheck = 2;
        registry.UpdateLink(lost);
        list.OnLinkChecked(lost, {.since = 2, .lost = true});
        RecordedCheck earlier;
        earlier.site = "http://old.example/";
        earlier.link = "mysite.example";
        earlier.time = 1;
        earlier.status = LinkStatus::NotFound;
        // What the history last knew of the anchor stands for the grey row.
        earlier.anchor = DecidingAnchor{"http://mysite.example/", "", 0, "old coffee shop"};
        list.ShowEarlierVerdicts({earlier});
    }
};

TEST_P(FilterTest, TextMatchesSiteLinkOrAnchorAndStatusFilterGoesByTheShownVerdict) {
    list.SetFilterText(QString::fromUtf8(GetParam().text));
    list.SetStatusFilter(GetParam().status);
    EXPECT_EQ(ShownIds(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTest,
    testing::Values(FilterCase{"Nothing", "", StatusFilter::All, {1, 2, 3, 4, 5, 6}},
                    FilterCase{"SiteInAnyCase", "BLOG", StatusFilter::All, {1, 4}},
                    FilterCase{"Link", "shop.", StatusFilter::All, {2}},
                    FilterCase{"AnchorText", "COFFEE", StatusFilter::All, {1, 6}},
                    FilterCase{"AnchorTextOrLink", "shop", StatusFilter::All, {2, 6}},
                    FilterCase{"SpacesAround", "  news ", StatusFilter::All, {2}},
                    FilterCase{"NoMatch", "nowhere", StatusFilter::All, {}},
                    FilterCase{"NotOkIncludesEarlierRuns", "", StatusFilter::NotOk, {2, 5, 6}},
                    FilterCase{"Lost", "", StatusFilter::Lost, {5}},
                    FilterCase{"NotIndexable", "", StatusFilter::NotIndexable, {3}},
                    FilterCase{"TextAndStatus", "wiki", StatusFilter::NotOk, {5}},
                    FilterCase{"TextAndStatusExclude", "blog", StatusFilter::NotOk, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The Anchor column shows the text of the anchor that decided the row's
// verdict: this run's check, or the earlier run's while the row is grey.
TEST_F(FilterTest, AnchorColumnShowsTheTextOfTheShownVerdictsAnchor) {
    const auto anchor = [this](int row) {
        return list.GetItemText(row, list.AnchorColumn()).toStdString();
    };
    EXPECT_EQ(anchor(0), "Fresh Coffee beans");
    EXPECT_EQ(anchor(1), "") << "Not Found has no anchor";
    EXPECT_EQ(anchor(5), "old coffee shop");
    LinkRecord checked = registry.GetLink(6);
    checked.status = LinkStatus::NotFound;
    checked.lastCheck = 3;
    checked.evidence.emplace();
    checked.evidence->httpStatus = 200;
    registry.UpdateLink(checked);
    list.OnLinkChecked(checked, {});
    EXPECT_EQ(anchor(5), "");
    list.SetFilterText("coffee");
    EXPECT_EQ(ShownIds(), (std::vector<std::int32_t>{1}));
}

TEST_F(FilterTest, ARowLeavesAndJoinsTheFilterAsItsChecksFinish) {
    list.SetStatusFilter(StatusFilter::Lost);
    ASSERT_EQ(ShownIds(), std::vector<std::int32_t>{5});
    // Still not OK: a lost link stays lost, as the history reads it, until
    // a check shows it again.
    LinkRecord wiki = registry.GetLink(5);
    wiki.lastCheck = 3;
    registry.UpdateLink(wiki);
    list.OnLinkChecked(wiki, {.since = 2, .lost = false});
    EXPECT_EQ(ShownIds(), std::vector<std::int32_t>{5});
    wiki.status = LinkStatus::Ok;
    registry.UpdateLink(wiki);
    list.OnLinkChecked(wiki, {.since = 3, .lost = false});
    EXPECT_EQ(ShownIds(), std::vector<std::int32_t>{});
    LinkRecord blog = registry.GetLink(1);
    blog.status = LinkStatus::NotFound;
    registry.UpdateLink(blog);
    list.OnLinkChecked(blog, {.since = 3, .lost = true});
    EXPECT_EQ(ShownIds(), std::vector<std::int32_t>{1});
}

TEST_F(FilterTest, CommandsActOnTheRowsTheUserSelectedInTheSortedFilteredView) {
    ShowActive();
    ClickHeader(list.SiteColumn());
    ClickHeader(list.SiteColumn()); // wiki, old, news, forum, blog/b, Blog/a
    list.SetFilterText("mysite");   // all but news
    ASSERT_EQ(ShownIds(), (std::vector<std::int32_t>{5, 6, 3, 4, 1}));
    Click(1);
    EXPECT_EQ(list.GetSelectedEntry().id, 6);
    Click(4, Qt::ControlModifier);
    EXPECT_EQ(list.SelectedIds(), (std::vector<std::int32_t>{1, 6}));

    list.RemoveSelected();
    EXPECT_EQ(RegistryIds(), (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(RowIds(), (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(ShownIds(), (std::vector<std::int32_t>{5, 3, 4}));
    for (int row = 0; row < list.GetItemCount(); ++row)
        EXPECT_EQ(list.GetItemText(row, list.NumberColumn()), QString::number(row + 1));

    // A selection given back by id leaves out the rows the filter hides.
    list.SelectIds({2, 4}, 4);
    EXPECT_EQ(list.SelectedIds(), std::vector<std::int32_t>{4});
    EXPECT_EQ(list.GetSelectedEntry().id, 4);
    // Cleared, the filter shows every row again, still sorted.
    list.SetFilterText("");
    EXPECT_EQ(ShownIds(), (std::vector<std::int32_t>{5, 2, 3, 4}));
}

TEST_F(SortFilterFixture, ARowWhoseCheckFinishesMovesToItsPlaceInTheSortedView) {
    Add(1, "http://a.example/", "mysite.example", LinkStatus::Ok, 1);
    Add(2, "http://b.example/", "mysite.example", LinkStatus::NotFound, 1);
    Add(3, "http://c.example/", "mysite.example", LinkStatus::HttpError, 1);
    list.Initialize();
    list.OnHeaderClicked(list.StatusColumn()); // HTTP Error, Not Found, OK
    ASSERT_EQ(ShownIds(), (std::vector<std::int32_t>{3, 2, 1}));
    for (const auto& [id, status, shown] :
         {std::tuple{3, LinkStatus::Ok, std::vector<std::int32_t>{2, 1, 3}},
          std::tuple{1, LinkStatus::HttpError, std::vector<std::int32_t>{1, 2, 3}},
          std::tuple{1, LinkStatus::NoFollow, std::vector<std::int32_t>{1, 2, 3}},
          // Among equal verdicts the list order holds.
          std::tuple{1, LinkStatus::Ok, std::vector<std::int32_t>{2, 1, 3}}}) {
        LinkRecord entry = registry.GetLink(id);
        entry.status = status;
        registry.UpdateLink(entry);
        list.OnLinkChecked(entry, {});
        EXPECT_EQ(ShownIds(), shown) << id;
    }
    list.OnHeaderClicked(list.StatusColumn()); // reversed, from the changed texts
    EXPECT_EQ(ShownIds(), (std::vector<std::int32_t>{3, 1, 2}));
}

TEST_F(SortFilterFixture, RowsRebuiltWhileSortedStaySortedAndPaintWhereShown) {
    Add(1, "http://b.example/", "mysite.example", LinkStatus::Ok, 1);
    Add(2, "http://a.example/", "mysite.example", LinkStatus::Ok, 1);
    list.Initialize();
    ShowActive();
    ClickHeader(list.SiteColumn());
    registry.AddLink(Entry(3, "http://0.example/"));
    list.Repopulate();
    EXPECT_EQ(ShownIds(), (std::vector<std::int32_t>{3, 2, 1}));
    // Stripes follow the rows as shown: the first shown row is even.
    const QImage image = list.grab().toImage();
    const auto background = [&](int viewRow) {
        const QPoint inViewport(list.columnViewportPosition(list.StatusColumn()) - 6,
                                list.rowViewportPosition(viewRow) + 2);
        return image.pixelColor(list.viewport()->mapTo(&list, inViewport));
    };
    EXPECT_EQ(background(0), QColor(235, 238, 245));
    EXPECT_EQ(background(1), QColor(255, 255, 255));
}

} // namespace

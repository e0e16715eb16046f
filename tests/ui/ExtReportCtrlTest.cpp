#include "ui/ExtReportCtrl.h"
#include "tests/support/ShownToolTip.h"
#include "ui/ExtIconCache.h"
#include "ui/ExtReportModel.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

const QColor kEven(235, 238, 245);
const QColor kOdd(255, 255, 255);

QIcon SolidIcon(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A report list of three 80-pixel columns and a line edit to take the focus
// away, in one window.
class ReportFixture : public testing::Test {
protected:
    void SetUp() override {
        window.resize(420, 220);
        auto* layout = new QHBoxLayout(&window);
        list = new CExtReportCtrl;
        edit = new QLineEdit;
        edit->setFixedWidth(40); // the list gets the rest, wider than its columns
        layout->addWidget(list);
        layout->addWidget(edit);
        for (int column = 0; column < 3; ++column)
            list->InsertColumn(column, QStringLiteral("C%1").arg(column), Qt::AlignLeft, 80);
        list->SetRowHeight(22);
        list->SetStripedRows(true, kEven, kOdd);
    }

    void AddRows(int count) {
        for (int row = 0; row < count; ++row)
            list->InsertItem(row, QStringLiteral("row %1").arg(row));
    }

    void ShowActive() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QImage Grab() { return window.grab().toImage(); }

    // A point of the row's band right of every column, in window pixels.
    QPoint RowBackground(int row) const {
        const QPoint inViewport(list->viewport()->width() - 4,
                                list->rowViewportPosition(row) + list->rowHeight(row) / 2);
        return list->viewport()->mapTo(&window, inViewport);
    }

    QColor Pixel(const QImage& image, QPoint point) const { return image.pixelColor(point); }

    // How many pixels of the row's band (all columns) have exactly colour.
    int CountInRow(const QImage& image, int row, const QColor& colour) const {
        const QPoint origin = list->viewport()->mapTo(&window, QPoint(0, 0));
        const int top = origin.y() + list->rowViewportPosition(row);
        int count = 0;
        for (int y = top; y < top + list->rowHeight(row); ++y)
            for (int x = origin.x(); x < origin.x() + 240; ++x)
                count += image.pixelColor(x, y) == colour ? 1 : 0;
        return count;
    }

    QColor Role(QPalette::ColorGroup group, QPalette::ColorRole role) const {
        // The image holds 8 bits a channel; palette colours may carry more.
        return QColor(list->palette().color(group, role).rgb());
    }

    QWidget window;
    CExtReportCtrl* list = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(ReportFixture, StripesFollowRowPositions) {
    AddRows(3);
    ShowActive();
    QImage image = Grab();
    EXPECT_EQ(Pixel(image, RowBackground(0)), kEven);
    EXPECT_EQ(Pixel(image, RowBackground(1)), kOdd);
    EXPECT_EQ(Pixel(image, RowBackground(2)), kEven);

    list->DeleteItem(0);
    image = Grab();
    EXPECT_EQ(Pixel(image, RowBackground(0)), kEven);
    EXPECT_EQ(Pixel(image, RowBackground(1)), kOdd);
    EXPECT_EQ(list->GetItemText(0, 0), "row 1");
}

TEST_F(ReportFixture, EmptyListPaintsOnlyTheBaseColour) {
    ShowActive();
    const QImage image = Grab();
    const QRect area(list->viewport()->mapTo(&window, QPoint(0, 0)), list->viewport()->size());
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3)
            ASSERT_EQ(image.pixelColor(x, y), Role(QPalette::Active, QPalette::Base))
                << x << "," << y;
}

TEST_F(ReportFixture, DottedGridOnEvenPixelsOfUnselectedRowsOnly) {
    AddRows(2);
    list->selectRow(1);
    ShowActive();
    const QImage image = Grab();
    const QColor face = Role(QPalette::Active, QPalette::Button);
    const QPoint origin = list->viewport()->mapTo(&window, QPoint(0, 0));

    const int lineY = origin.y() + 21; // bottom pixel row of row 0
    EXPECT_EQ(image.pixelColor(origin.x() + 300, lineY), face);
    EXPECT_EQ(image.pixelColor(origin.x() + 301, lineY), kEven);

    const int columnRight = origin.x() + 79; // last pixel of column 0
    EXPECT_EQ(image.pixelColor(columnRight, origin.y() + 4), face);
    EXPECT_EQ(image.pixelColor(columnRight, origin.y() + 5), kEven);

    // Row 1 is selected: no grid at all in its band.
    EXPECT_EQ(CountInRow(image, 1, face), 0);
}

TEST_F(ReportFixture, SelectionColoursFollowFocusedRowAndFocus) {
    AddRows(3);
    QItemSelectionModel* selection = list->selectionModel();
    selection->select(list->model()->index(0, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(list->model()->index(2, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ShowActive();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));

    QImage image = Grab();
    const QColor highlight = Role(QPalette::Active, QPalette::Highlight);
    const QColor inactive = Role(QPalette::Active, QPalette::Midlight);
    EXPECT_EQ(Pixel(image, RowBackground(2)), highlight);
    EXPECT_EQ(Pixel(image, RowBackground(0)), inactive);
    EXPECT_EQ(Pixel(image, RowBackground(1)), kOdd);
    EXPECT_GT(CountInRow(image, 2, Role(QPalette::Active, QPalette::HighlightedText)), 0);
    EXPECT_GT(CountInRow(image, 0, Role(QPalette::Active, QPalette::ButtonText)), 0);

    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->hasFocus(); }));
    image = Grab();
    EXPECT_EQ(Pixel(image, RowBackground(2)), inactive);
    EXPECT_EQ(Pixel(image, RowBackground(0)), inactive);
}

TEST_F(ReportFixture, TextColourOverrideOfCellZeroColoursRowUnlessSelected) {
    AddRows(2);
    for (int row = 0; row < 2; ++row) {
        CellData& cell = CExtReportCtrl::GetCellData(list->GetRowData(row), 0);
        cell.textColor = QColor(200, 0, 0);
        cell.hasTextColor = true;
        list->SetItemText(row, 2, QStringLiteral("third cell"));
    }
    list->selectRow(1);
    ShowActive();
    const QImage image = Grab();
    const QPoint origin = list->viewport()->mapTo(&window, QPoint(0, 0));
    int redInThirdColumn = 0;
    for (int y = origin.y(); y < origin.y() + 22; ++y)
        for (int x = origin.x() + 160; x < origin.x() + 240; ++x)
            redInThirdColumn += image.pixelColor(x, y) == QColor(200, 0, 0) ? 1 : 0;
    EXPECT_GT(redInThirdColumn, 0);
    EXPECT_EQ(CountInRow(image, 1, QColor(200, 0, 0)), 0);
}

TEST_F(ReportFixture, OneShadowPixelFrameAroundTheControl) {
    AddRows(1);
    ShowActive();
    const QImage image = list->grab().toImage();
    const QColor shadow = Role(QPalette::Active, QPalette::Dark);
    const int w = image.width();
    const int h = image.height();
    EXPECT_EQ(image.pixelColor(0, h / 2), shadow);
    EXPECT_EQ(image.pixelColor(w - 1, h / 2), shadow);
    EXPECT_EQ(image.pixelColor(w / 2, 0), shadow);
    EXPECT_EQ(image.pixelColor(w / 2, h - 1), shadow);
    EXPECT_NE(image.pixelColor(1, h / 2), shadow);
}

TEST_F(ReportFixture, CellsFollowDraggedColumnOrder) {
    AddRows(1);
    const QColor marker(0, 160, 0);
    CExtReportCtrl::GetCellData(list->GetRowData(0), 0).icon = SolidIcon(marker);
    list->horizontalHeader()->moveSection(0, 2); // column 0 is now shown last
    ShowActive();
    const QImage image = Grab();
    const QPoint origin = list->viewport()->mapTo(&window, QPoint(0, 0));
    const int iconY = origin.y() + 11;
    EXPECT_EQ(image.pixelColor(origin.x() + 160 + 8, iconY), marker);
    EXPECT_NE(image.pixelColor(origin.x() + 8, iconY), marker);

    // The tooltip under the pointer belongs to the column shown there.
    list->SetItemText(0, 0, QString(60, QChar('w')));
    const QModelIndex shownLast = list->indexAt(QPoint(200, 11));
    EXPECT_EQ(shownLast.column(), 0);
}

TEST_F(ReportFixture, HeaderClickIsPassedOnAndSortsNothing) {
    list->InsertItem(0, "b");
    list->InsertItem(1, "a");
    ShowActive();
    QSignalSpy clicked(list, &CExtReportCtrl::headerClicked);
    QHeaderView* header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), "b");
    EXPECT_EQ(list->GetItemText(1, 0), "a");
}

// Tooltip rule: a cell shows one only when its text plus the margin (1, or
// the small icon + 3 with an icon) does not fit inside the column.
struct TipCase {
    const char* name;
    int extraWidth; // column width = text width + extraWidth (+ icon room)
    bool icon;
    bool tip;
};

class ToolTipBoundary : public ReportFixture, public testing::WithParamInterface<TipCase> {};

TEST_P(ToolTipBoundary, TipOnlyWhenTextDoesNotFit) {
    const TipCase& c = GetParam();
    const QString text = QStringLiteral("http://blog.example/post");
    AddRows(1);
    list->SetItemText(0, 1, text);
    int width = list->fontMetrics().horizontalAdvance(text) + c.extraWidth;
    if (c.icon) {
        CExtReportCtrl::GetCellData(list->GetRowData(0), 1).icon = SolidIcon(Qt::blue);
        width += list->SmallIconSize() + 2;
    }
    list->setColumnWidth(1, width);
    EXPECT_EQ(list->GetToolTipText(0, 1), c.tip ? text : QString());
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolTipBoundary,
                         testing::Values(TipCase{"one_pixel_to_spare", 2, false, false},
                                         TipCase{"margin_exactly_fills", 1, false, true},
                                         TipCase{"too_narrow", -5, false, true},
                                         TipCase{"icon_one_pixel_to_spare", 2, true, false},
                                         TipCase{"icon_margin_exactly_fills", 1, true, true}),
                         [](const testing::TestParamInfo<TipCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(ReportFixture, HoverShowsFullTextCutAt79Characters) {
    AddRows(1);
    QString text;
    for (int i = 0; text.size() < 100; ++i)
        text += QString::number(i % 10);
    list->SetItemText(0, 1, text);
    ShowActive();
    const QPoint inCell(80 + 20, 11);
    QHelpEvent help(QEvent::ToolTip, inCell, list->viewport()->mapToGlobal(inCell));
    QCoreApplication::sendEvent(list->viewport(), &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(ShownToolTip(QToolTip::text()), text.left(79));
    QToolTip::hideText();
}

// A cell's text comes from a list anyone may have written: markup in it is
// shown as the characters it is, and its line breaks stay.
TEST_F(ReportFixture, HoverShowsMarkupInACellAsText) {
    AddRows(1);
    const QString text =
        "<h1>x</h1><img src='/usr/share/icons/hicolor/48x48/apps/x.png'>&amp;\nline two";
    list->SetItemText(0, 1, text);
    ShowActive();
    const QPoint inCell(80 + 20, 11);
    QHelpEvent help(QEvent::ToolTip, inCell, list->viewport()->mapToGlobal(inCell));
    QCoreApplication::sendEvent(list->viewport(), &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(ShownToolTip(QToolTip::text()), text);
    QToolTip::hideText();
}

TEST_F(ReportFixture, GetCellDataAppendsDefaultCellsUpToTheColumn) {
    AddRows(1);
    RowData& row = list->GetRowData(0);
    const CellData& cell = CExtReportCtrl::GetCellData(row, 3);
    EXPECT_EQ(row.cells.size(), 4u);
    EXPECT_FALSE(cell.hasTextColor);
    EXPECT_EQ(cell.textColor, QColor(Qt::white));
    EXPECT_TRUE(cell.icon.isNull());
    EXPECT_EQ(row.data, 0u);
}

TEST(ExtReportModel, PassesModelTesterThroughEdits) {
    CExtReportModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.InsertColumn(0, "A", Qt::AlignLeft, 50);
    model.InsertRow(0, "x");
    model.InsertRow(1, "y");
    model.InsertColumn(1, "B", Qt::AlignRight, 50);
    RowData record;
    record.data = 7;
    CExtReportCtrl::GetCellData(record, 0).hasTextColor = true;
    model.SetRow(1, {"y", "z"}, record);
    model.SetText(0, 1, "w");
    model.RemoveRow(0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "z");
    EXPECT_EQ(model.data(model.index(0, 0), CExtReportModel::RowValueRole).toULongLong(), 7u);
}

TEST(ExtIconCache, UnknownKeysShareTheDefaultIcon) {
    CExtIconCache cache;
    ASSERT_FALSE(cache.DefaultIcon().isNull());
    const QIcon first = cache.GetIcon("http://a.example/");
    EXPECT_EQ(first.cacheKey(), cache.DefaultIcon().cacheKey());
    EXPECT_EQ(cache.GetIcon("http://a.example/").cacheKey(), first.cacheKey());
    // Keys differ by letter case: separate entries, same picture.
    EXPECT_EQ(cache.GetIcon("HTTP://A.example/").cacheKey(), first.cacheKey());

    const QIcon own = SolidIcon(Qt::red);
    cache.SetIcon("http://b.example/", own);
    EXPECT_EQ(cache.GetIcon("http://b.example/").cacheKey(), own.cacheKey());
}

TEST(ExtIconCacheImpl, NullOrUnknownKeyGivesNoIcon) {
    CExtIconCacheImpl map;
    map.SetIcon("k", SolidIcon(Qt::red));
    EXPECT_TRUE(map.GetIcon(QString()).isNull());
    EXPECT_TRUE(map.GetIcon("K").isNull());
    EXPECT_FALSE(map.GetIcon("k").isNull());
}

TEST(ExtIconCache, DefaultIconIsA16PixelPictureWithTransparency) {
    const QImage image = CExtIconCache::DrawSiteIcon(16).toImage();
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(6, 9).alpha(), 255);
}

} // namespace

#include "ui/EntryHistoryDlg.h"
#include "core/Csv.h"
#include "tests/support/TestChecks.h"
#include "tests/support/TestRecords.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// A list is text anyone may have written: a tag in an entry's address is
// shown as the characters it is, not as a heading.
TEST(EntryHistoryDlg, ShowsTheEntrysAddressesAsPlainText) {
    const CEntryHistoryDlg view(TestEntry({.site = L"http://blog.example/<h1>x</h1>"}), 1000);
    const auto* title = view.findChild<QLabel*>("entry");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains("<h1>x</h1>"));
    // The rule by which a label takes its text for HTML.
    EXPECT_TRUE(title->textFormat() == Qt::PlainText ||
                (title->textFormat() == Qt::AutoText && !Qt::mightBeRichText(title->text())));
}

// The export is opened in spreadsheets: no cell of it runs as a formula or
// carries a control character, whatever the history holds.
TEST(EntryHistoryDlg, ExportWritesEveryCellAsInertText) {
    CEntryHistoryDlg view(TestEntry({}), 1000);
    RecordedCheck formula = TestCheck({.site = "http://blog.example/", .time = 200});
    formula.transferEnd = "=HYPERLINK(\"http://evil.example\")";
    RecordedCheck control = TestCheck({.site = "http://blog.example/", .time = 100});
    control.transferEnd = "-1\x1b[2J";
    view.ShowChecks({formula, control});
    const std::string csv = view.CsvText();
    EXPECT_EQ(csv.find('\x1b'), std::string::npos) << csv;
    const CsvTable table = ReadCsv(csv);
    ASSERT_EQ(table.rows.size(), 3u) << csv;
    EXPECT_EQ(table.rows[1].fields[5], "'=HYPERLINK(\"http://evil.example\")");
    EXPECT_EQ(table.rows[2].fields[5], "'-1\\x1b[2J");
}

} // namespace

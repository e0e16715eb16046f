#include "ui/LinkEditorDlg.h"

#include "tests/support/TestRecords.h"
#include "tests/support/WidgetWaits.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kMessage = QStringLiteral("Please enter a positive integer.");

class LinkEditorDlgTest : public testing::Test {
protected:
    LinkEditorDlgTest() {
        dlg.SetMessageFunction([this](QWidget*, const QString& text) { messages << text; });
        dlg.show();
    }

    QLineEdit* Edit(const char* name) { return dlg.findChild<QLineEdit*>(name); }
    QCheckBox* Enabled() { return dlg.findChild<QCheckBox*>("enabled"); }
    QPushButton* Button(const char* name) { return dlg.findChild<QPushButton*>(name); }
    QWidget* UpDown() { return dlg.findChild<QWidget*>("upDown"); }

    // Addresses OK takes, for the cases about the other fields.
    void FillAddresses() {
        Edit("siteUrl")->setText("http://blog.example/post");
        Edit("linkUrl")->setText("mysite.example");
    }

    void ClickOk() {
        Button("ok")->setFocus();
        QTest::mouseClick(Button("ok"), Qt::LeftButton);
    }

    CLinkEditorDlg dlg;
    QStringList messages;
};

TEST_F(LinkEditorDlgTest, OpensEmptyWithTwelveHoursEnabledAndFocusOnTheSite) {
    EXPECT_EQ(Edit("siteUrl")->text(), "");
    EXPECT_EQ(Edit("linkUrl")->text(), "");
    EXPECT_EQ(Edit("interval")->text(), "12");
    EXPECT_TRUE(Enabled()->isChecked());
    EXPECT_EQ(dlg.focusWidget(), Edit("siteUrl"));
    EXPECT_TRUE(Button("ok")->isDefault());
    EXPECT_EQ(dlg.windowTitle(), "Link Settings");
}

// Each empty address field shows an example of what it wants, whole: a cut
// example would show a different address.
TEST_F(LinkEditorDlgTest, AddressFieldsShowAWholeExampleWhileEmpty) {
    const struct {
        const char* field;
        const char* example;
    } fields[] = {{"siteUrl", "https://blog.example/post-about-us"},
                  {"linkUrl", "https://mysite.example/"}};
    for (const auto& [field, example] : fields) {
        const QLineEdit* edit = Edit(field);
        EXPECT_TRUE(edit->placeholderText().endsWith(example)) << field;
        const int room =
            edit->width() - 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->placeholderText()), room) << field;
    }
}

TEST_F(LinkEditorDlgTest, TabVisitsTheFieldsThenTheButtons) {
    QStringList order;
    QWidget* widget = Edit("siteUrl");
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != Edit("siteUrl"));
    EXPECT_EQ(order, QStringList(
                         {"siteUrl", "linkUrl", "anyPage", "interval", "enabled", "ok", "cancel"}));
}

TEST_F(LinkEditorDlgTest, EditShowsTheEntryAndOkWritesOnlyTheFourFields) {
    LinkRecord entry;
    entry.id = 7;
    entry.siteUrl = L"http://blog.example/post";
    entry.linkUrl = L"mysite.example";
    entry.intervalHours = 48;
    entry.enabled = false;
    entry.lastCheck = 1700000000;
    entry.status = LinkStatus::NoFollow;
    dlg.SetFields(entry);
    EXPECT_EQ(Edit("siteUrl")->text(), "http://blog.example/post");
    EXPECT_EQ(Edit("interval")->text(), "48");
    EXPECT_FALSE(Enabled()->isChecked());

    Edit("siteUrl")->setText(QStringLiteral(" http://other.example/ü "));
    Edit("linkUrl")->setText("other.example");
    Edit("interval")->setText("3");
    Enabled()->setChecked(true);
    ClickOk();

    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    LinkRecord expected = entry;
    expected.siteUrl = L"http://other.example/\u00fc"; // the blanks around are trimmed
    expected.linkUrl = L"other.example";
    expected.intervalHours = 3;
    expected.enabled = true;
    dlg.GetFields(entry);
    EXPECT_EQ(entry, expected);
}

// "Any page of this site" is the link's "/*": shown as the box, written as
// the site's address with "/*" after it.
struct AnyPageCase {
    const char* name;
    const wchar_t* stored; // the entry's link before the dialog
    const char* shown;     // in the Link URL field
    bool boxShown;
    bool boxSet;         // what the user leaves the box at
    const wchar_t* kept; // the entry's link after OK
};

void PrintTo(const AnyPageCase& c, std::ostream* os) {
    *os << c.name;
}

class AnyPageBox : public LinkEditorDlgTest, public testing::WithParamInterface<AnyPageCase> {};

TEST_P(AnyPageBox, ReadsAndWritesTheLinksAnyPageForm) {
    const AnyPageCase& c = GetParam();
    LinkRecord entry;
    entry.siteUrl = L"http://blog.example/post";
    entry.linkUrl = c.stored;
    dlg.SetFields(entry);
    QCheckBox* box = dlg.findChild<QCheckBox*>("anyPage");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Any page of this site");
    EXPECT_EQ(Edit("linkUrl")->text(), c.shown);
    EXPECT_EQ(box->isChecked(), c.boxShown);
    box->setChecked(c.boxSet);
    ClickOk();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    dlg.GetFields(entry);
    EXPECT_EQ(entry.linkUrl, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnyPageBox,
    testing::Values(AnyPageCase{"page_left_as_it_is", L"mysite.example/blog", "mysite.example/blog",
                                false, false, L"mysite.example/blog"},
                    AnyPageCase{"box_set_on_a_home_page", L"https://mysite.example/",
                                "https://mysite.example/", false, true,
                                L"https://mysite.example/*"},
                    AnyPageCase{"box_set_on_a_deep_page", L"mysite.example/blog/post?x=1",
                                "mysite.example/blog/post?x=1", false, true, L"mysite.example/*"},
                    AnyPageCase{"any_page_shown_as_the_box", L"mysite.example/*", "mysite.example",
                                true, true, L"mysite.example/*"},
                    AnyPageCase{"box_cleared", L"https://mysite.example/*",
                                "https://mysite.example", true, false, L"https://mysite.example"}),
    [](const testing::TestParamInfo<AnyPageCase>& row) { return std::string(row.param.name); });

TEST_F(LinkEditorDlgTest, CancelKeepsTheFieldsOfBefore) {
    Edit("siteUrl")->setText("changed");
    Edit("interval")->setText("");
    QTest::mouseClick(Button("cancel"), Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.isEmpty());
    LinkRecord entry;
    entry.siteUrl = L"kept";
    dlg.GetFields(entry);
    EXPECT_EQ(entry.siteUrl, L"");
    EXPECT_EQ(entry.intervalHours, 12);
}

struct IntervalCase {
    const char* name;
    QString text;
    std::optional<std::int32_t> hours; // empty: refused with the message
};

void PrintTo(const IntervalCase& row, std::ostream* out) {
    *out << row.name;
}

class IntervalReading : public LinkEditorDlgTest,
                        public testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalReading, OkAcceptsANumberOrWarnsOnceAndStays) {
    FillAddresses();
    Edit("interval")->setText(GetParam().text);
    ClickOk();

    if (GetParam().hours) {
        EXPECT_TRUE(messages.isEmpty());
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.isVisible());
        LinkRecord entry;
        dlg.GetFields(entry);
        EXPECT_EQ(entry.intervalHours, *GetParam().hours);
    } else {
        EXPECT_EQ(messages, QStringList{kMessage});
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.focusWidget(), Edit("interval"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LinkEditorDlg, IntervalReading,
    testing::Values(IntervalCase{"number", "12", 12}, IntervalCase{"pasted_letters", "12abc", 12},
                    IntervalCase{"empty", "", std::nullopt}, IntervalCase{"minus_one", "-1", -1},
                    IntervalCase{"zero", "0", 0}, IntervalCase{"above_arrow_range", "150", 150},
                    IntervalCase{"blanks_and_plus", " \t+7 h", 7},
                    IntervalCase{"letters_first", "abc12", std::nullopt},
                    IntervalCase{"blanks_only", "   ", std::nullopt},
                    IntervalCase{"digit_at_63rd_character", QString(62, ' ') + "5", 5},
                    IntervalCase{"digit_past_63rd_character", QString(63, ' ') + "5", std::nullopt},
                    IntervalCase{"largest_unsigned_shown_for_minus_one", "4294967295", -1},
                    IntervalCase{"minus_sign_wraps", "-12", -12},
                    IntervalCase{"beyond_32_bits", "4294967296", std::nullopt},
                    IntervalCase{"negative_beyond_32_bits", "-4294967296", std::nullopt}),
    [](const testing::TestParamInfo<IntervalCase>& row) { return row.param.name; });

// Both addresses are needed, read by the rule every entry follows: blanks
// trimmed, a site without a scheme read as http, http and https sites only,
// and no second entry with the site and link of one in the list.
struct AddressCase {
    const char* name;
    const char* site;
    const char* link;
    const char* message;   // empty: accepted
    const char* focus;     // the field that gets the focus after a refusal
    const wchar_t* stored; // the site the entry gets when accepted
};

void PrintTo(const AddressCase& row, std::ostream* out) {
    *out << row.name;
}

class AddressRule : public LinkEditorDlgTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(AddressRule, OkRefusesAMissingAddressAndCompletesTheSite) {
    dlg.SetList({TestEntry({.site = L"http://listed.example/", .link = L"mysite.example"})});
    Edit("siteUrl")->setText(GetParam().site);
    Edit("linkUrl")->setText(GetParam().link);
    ClickOk();
    if (*GetParam().message) {
        EXPECT_EQ(messages, QStringList{GetParam().message});
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.focusWidget(), Edit(GetParam().focus));
        return;
    }
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    LinkRecord entry;
    dlg.GetFields(entry);
    EXPECT_EQ(entry.siteUrl, GetParam().stored);
}

const char kNoSite[] = "Please enter the address of the page (Site URL).";
const char kNoLink[] = "Please enter the address the page should link to (Link URL).";
const char kNotWeb[] = "The site is not an http or https address.";

INSTANTIATE_TEST_SUITE_P(
    LinkEditorDlg, AddressRule,
    testing::Values(
        AddressCase{"both_empty", "", "", kNoSite, "siteUrl", L""},
        AddressCase{"site_blank", "   ", "mysite.example", kNoSite, "siteUrl", L""},
        AddressCase{"link_empty", "http://a.example/", "", kNoLink, "linkUrl", L""},
        AddressCase{"link_blank", "http://a.example/", " \t", kNoLink, "linkUrl", L""},
        AddressCase{"site_without_scheme", "blog.example/post", "mysite.example", "", "",
                    L"http://blog.example/post"},
        AddressCase{"site_with_https", "https://blog.example/", "mysite.example", "", "",
                    L"https://blog.example/"},
        AddressCase{"site_with_blanks_around", " blog.example/post ", "mysite.example", "", "",
                    L"http://blog.example/post"},
        AddressCase{"ftp_site", "ftp://x", "mysite.example", kNotWeb, "siteUrl", L""},
        AddressCase{"file_site", "file:///etc/passwd", "mysite.example", kNotWeb, "siteUrl", L""},
        AddressCase{"mail_address_as_site", "mailto:a@b", "mysite.example", kNotWeb, "siteUrl",
                    L""},
        AddressCase{"blank_after_the_scheme", "http:// blog.example/post", "mysite.example",
                    kNotWeb, "siteUrl", L""},
        AddressCase{"tab_inside_the_link", "http://a.example/", "my\tsite.example",
                    "The link holds a line break or another control character.", "linkUrl", L""},
        AddressCase{"same_as_a_listed_entry", " listed.example/", "mysite.example ",
                    "The site and link are already in the list as row 1.", "siteUrl", L""},
        AddressCase{"listed_site_with_another_link", "http://listed.example/", "other.example", "",
                    "", L"http://listed.example/"}),
    [](const testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

// An edited entry is not a repeat of itself; one the list file already
// held twice may still have its other fields changed, but not take the
// addresses of another entry.
TEST_F(LinkEditorDlgTest, EditRefusesOnlyTheAddressesOfAnotherEntry) {
    const auto entry = [](std::int32_t id, const wchar_t* site) {
        LinkRecord record = TestEntry({.site = site, .link = L"mysite.example"});
        record.id = id;
        return record;
    };
    const std::vector<LinkRecord> list = {entry(4, L"http://a.example/"),
                                          entry(5, L"http://b.example/"),
                                          entry(6, L"http://b.example/")};
    dlg.SetList(list);
    dlg.SetFields(list[2]);
    Edit("interval")->setText("3");
    ClickOk();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << messages.join("\n").toStdString();

    dlg.show();
    dlg.setResult(QDialog::Rejected);
    Edit("siteUrl")->setText("http://a.example/");
    ClickOk();
    EXPECT_EQ(messages, QStringList{"The site and link are already in the list as row 1."});
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.focusWidget(), Edit("siteUrl"));

    messages.clear();
    dlg.SetFields(list[0]);
    Edit("linkUrl")->setText(" mysite.example ");
    ClickOk();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(LinkEditorDlgTest, EnterWithAnEmptyIntervalWarnsOnce) {
    FillAddresses();
    Edit("interval")->clear();
    Edit("interval")->setFocus();
    QTest::keyClick(Edit("interval"), Qt::Key_Return);

    EXPECT_EQ(messages, QStringList{kMessage});
    EXPECT_TRUE(dlg.isVisible());
}

// The warning the program shows on its own is titled with the executable's
// name, as the program's other message box is.
TEST(LinkEditorDlgWarning, IsTitledWithTheApplicationName) {
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("veltrane-copy"));
    CLinkEditorDlg dlg;
    dlg.show();
    dlg.findChild<QLineEdit*>("interval")->clear();
    dlg.findChild<QLineEdit*>("siteUrl")->setText("http://blog.example/");
    dlg.findChild<QLineEdit*>("linkUrl")->setText("mysite.example");
    QString title;
    QString text;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        box.accept();
    });
    dlg.accept();
    QCoreApplication::setApplicationName(before);

    EXPECT_EQ(title, "veltrane-copy");
    EXPECT_EQ(text, kMessage);
}

TEST_F(LinkEditorDlgTest, IntervalTakesTypedDigitsOnlyButAnyPastedText) {
    QLineEdit* interval = Edit("interval");
    interval->clear();
    QTest::keyClicks(interval, "1a2 -3.x");
    EXPECT_EQ(interval->text(), "123");

    interval->clear();
    QGuiApplication::clipboard()->setText("12abc");
    QTest::keyClick(interval, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(interval->text(), "12abc");
}

TEST_F(LinkEditorDlgTest, ArrowsStepOppositeToTheirDirectionWithinZeroToHundred) {
    struct Step {
        const char* before;
        bool up;
        const char* after;
    };
    const Step steps[] = {
        {"12", true, "11"}, {"12", false, "13"},   {"0", true, "0"},
        {"1", true, "0"},   {"100", false, "100"}, {"99", false, "100"},
    };
    auto* up = UpDown()->findChildren<QToolButton*>()[0];
    auto* down = UpDown()->findChildren<QToolButton*>()[1];
    ASSERT_EQ(up->arrowType(), Qt::UpArrow);
    QLineEdit* interval = Edit("interval");
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.before) + (step.up ? " up" : " down"));
        interval->setText(step.before);
        QTest::mouseClick(step.up ? up : down, Qt::LeftButton);
        EXPECT_EQ(interval->text(), step.after) << "arrow button";

        interval->setText(step.before);
        QTest::keyClick(interval, step.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(interval->text(), step.after) << "arrow key";
    }
}

TEST_F(LinkEditorDlgTest, ArrowsSitFlushAtTheIntervalFieldsRightEdge) {
    const QRect field = Edit("interval")->geometry();
    const QRect arrows = UpDown()->geometry();
    EXPECT_EQ(arrows.left(), field.right() + 1);
    EXPECT_EQ(arrows.top(), field.top());
    EXPECT_EQ(arrows.height(), field.height());
}

} // namespace

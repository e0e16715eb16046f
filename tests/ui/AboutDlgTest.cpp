/*
 * Drives a shown about box through its child widgets, which are found by object name, and checks
 * texts, fonts, links and the OK button. The fixture swaps the function that opens addresses for
 * one that records them, so a click on a link starts no browser or mail program.
 */
#include "ui/AboutDlg.h"
#include "core/Version.h"

#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class AboutDlgTest : public testing::Test {
protected:
    AboutDlgTest() {
        dlg.SetOpenUrlFunction([this](const QUrl& url) { opened << url; });
        dlg.show();
    }

    // Gives null for an unknown name, and the tests use the result unchecked, so the names here
    // must match the dialog's object names.
    QLabel* Label(const char* name) { return dlg.findChild<QLabel*>(name); }

    CAboutDlg dlg;
    QList<QUrl> opened;
};

TEST_F(AboutDlgTest, ShowsTheProductNameBoldAndTwoPixelsLarger) {
    QLabel* name = Label("productName");
    EXPECT_EQ(name->text(), "Veltrane");
    const QFontInfo title(name->font());
    EXPECT_TRUE(title.bold());
    // QFontInfo resolves both sizes to pixels, even for a font that was set in points.
    EXPECT_EQ(title.pixelSize(), QFontInfo(dlg.font()).pixelSize() + 2);
    EXPECT_FALSE(QFontInfo(Label("copyright")->font()).bold());
}

TEST_F(AboutDlgTest, ShowsTheProgramsVersion) {
    // The literals are joined at compile time, so VELTRANE_VERSION has to be a string literal.
    EXPECT_EQ(Label("version")->text(), QStringLiteral("Version " VELTRANE_VERSION));
    EXPECT_TRUE(Label("version")->isVisible());
}

struct LinkCase {
    const char* label;
    const char* target;
    const char* toolTip;
};

const LinkCase kLinks[] = {
    {"webLink", "https://www.veltrane.example/", "Learn more about Veltrane"},
    {"supportLink", "mailto:support@veltrane.example", "Contact us if you have any questions"},
};

TEST_F(AboutDlgTest, LinksShowTheirTooltipAndOpenTheirTarget) {
    for (const LinkCase& link : kLinks) {
        SCOPED_TRACE(link.label);
        QLabel* label = Label(link.label);
        // The text is right-aligned: its last character is at the right edge.
        const QPoint onText(label->width() - 3, label->height() / 2);

        QHelpEvent hover(QEvent::ToolTip, onText, label->mapToGlobal(onText));
        // The event is sent directly, so the test does not wait for the hover delay.
        QCoreApplication::sendEvent(label, &hover);
        EXPECT_EQ(QToolTip::text(), link.toolTip);
        QToolTip::hideText();

        // Emptied for each link, because the comparison below expects exactly one address: a click
        // that opened it twice would fail too.
        opened.clear();
        QTest::mouseClick(label, Qt::LeftButton, {}, onText);
        EXPECT_EQ(opened, QList<QUrl>{QUrl(link.target)});
    }
}

TEST_F(AboutDlgTest, OkClosesTheBox) {
    auto* ok = dlg.findChild<QPushButton*>("ok");
    EXPECT_TRUE(ok->isDefault());
    QTest::mouseClick(ok, Qt::LeftButton);
    // The result tells a box that was accepted from one that was merely closed.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace

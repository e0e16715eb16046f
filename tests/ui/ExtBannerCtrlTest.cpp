/*
 * Sends mouse events to a banner inside a small window and checks its state, its notifications and
 * its painted pixels. The fixture collects the two notifications in separate lists, and the tests
 * read the looks from grabbed images. Two parameterised suites use the same fixture: one pairs
 * press and release points with the expected notifications, the other pairs colours, width and
 * screen depth with the expected end colours. Pixel positions rest on the 400 by 50 banner set up
 * in the fixture.
 */
#include "ui/ExtBannerCtrl.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QTest>

#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// A banner whose screen depth the test chooses.
class TestBanner : public CExtBannerCtrl {
public:
    using CExtBannerCtrl::CExtBannerCtrl;
    int depth = 32;

protected:
    // Lets the low-colour case run on a display of any depth.
    int ScreenDepth() const override { return depth; }
};

// The centre of the close button, which covers x 380 to 394 and y 5 to 19.
const QPoint kOnClose(387, 12);
const QPoint kOnBody(100, 25);
// Outside the banner, which is 50 high, but still inside the window, which is 100 high.
const QPoint kBelowBanner(100, 75);

class ExtBannerCtrlTest : public testing::Test {
protected:
    ExtBannerCtrlTest() : banner(new TestBanner(&window)) {
        window.resize(400, 100);
        banner->setGeometry(0, 0, 400, 50);
        // The sender is recorded rather than a mere count, so that the tests can also check which
        // banner reported.
        QObject::connect(banner, &CExtBannerCtrl::g_nMsgNotifyBtnClose, &window,
                         [this](CExtBannerCtrl* from) { closes << from; });
        QObject::connect(banner, &CExtBannerCtrl::g_nMsgNotifyBtnClick, &window,
                         [this](CExtBannerCtrl* from) { clicks << from; });
        window.show();
        // Each test starts with the pointer off the banner; a move to where
        // the pointer already is would not reach the widget.
        QTest::mouseMove(&window, QPoint(399, 99));
    }

    QImage Grab() { return banner->grab().toImage(); }

    QWidget window;
    TestBanner* banner;
    QList<CExtBannerCtrl*> closes;
    QList<CExtBannerCtrl*> clicks;
};

// Gives the smallest rectangle around all pixels that differ, or a null one for equal images. The
// bounds come from the first image, so both must have the same size.
QRect DifferingPixels(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST_F(ExtBannerCtrlTest, CloseButtonIsA15PixelSquare5PixelsFromTopAndRight) {
    EXPECT_EQ(banner->CloseButtonRect(), QRect(380, 5, 15, 15));

    // The three looks are grabbed in the order the pointer causes them. The assertions between
    // them make sure that each image really shows the state it is named after.
    const QImage normal = Grab();
    QTest::mouseMove(banner, kOnClose);
    ASSERT_TRUE(banner->IsHover());
    const QImage hover = Grab();
    QTest::mousePress(banner, Qt::LeftButton, {}, kOnClose);
    ASSERT_TRUE(banner->IsPressed());
    const QImage pressed = Grab();

    // Only the button's square changes with its looks, and all of it does.
    EXPECT_EQ(DifferingPixels(normal, hover), QRect(380, 5, 15, 15));
    // Hover and pressed share the button's outer ring: 15 pixels less one on each side leaves 13,
    // starting at 381, 6.
    EXPECT_EQ(DifferingPixels(hover, pressed), QRect(381, 6, 13, 13));
    QTest::mouseRelease(banner, Qt::LeftButton, {}, kOnClose);
}

TEST_F(ExtBannerCtrlTest, HoverFollowsThePointerAndEndsWhenItLeaves) {
    EXPECT_EQ(banner->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(banner, kOnClose);
    EXPECT_TRUE(banner->IsHover());
    // The pointer is still on the banner here: hover means the button, not the whole widget.
    QTest::mouseMove(banner, kOnBody);
    EXPECT_FALSE(banner->IsHover());
    QTest::mouseMove(banner, kOnClose);
    // This time the pointer leaves the widget straight from the button, with no move over the body
    // to clear the hover first.
    QTest::mouseMove(banner, kBelowBanner);
    EXPECT_FALSE(banner->IsHover());
}

TEST_F(ExtBannerCtrlTest, DraggingOffTheBannerGivesUpThePress) {
    QTest::mousePress(banner, Qt::LeftButton, {}, kOnClose);
    ASSERT_TRUE(banner->IsPressed());
    QTest::mouseMove(banner, kBelowBanner);
    EXPECT_FALSE(banner->IsPressed());
    EXPECT_FALSE(banner->IsHover());
    // The press was given up before this release, so it must send neither notification.
    QTest::mouseRelease(banner, Qt::LeftButton, {}, kBelowBanner);
    EXPECT_TRUE(closes.isEmpty());
    EXPECT_TRUE(clicks.isEmpty());
}

struct PressRelease {
    const char* name;
    QPoint press;
    QPoint release;
    qsizetype closes;
    qsizetype clicks;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in messages instead
// of its raw bytes.
void PrintTo(const PressRelease& row, std::ostream* out) {
    *out << row.name;
}

class BannerClicks : public ExtBannerCtrlTest, public testing::WithParamInterface<PressRelease> {};

// The press point does not matter as long as the release is on the banner: pressing the button and
// releasing on the body counts as a click on the body, and the other way round as a close.
TEST_P(BannerClicks, TheReleasePointDecidesTheNotification) {
    const PressRelease& row = GetParam();
    QTest::mouseMove(banner, row.press);
    QTest::mousePress(banner, Qt::LeftButton, {}, row.press);
    QTest::mouseMove(banner, row.release);
    QTest::mouseRelease(banner, Qt::LeftButton, {}, row.release);

    // Counted right after the release returns: the parent has already heard.
    EXPECT_EQ(closes.size(), row.closes);
    EXPECT_EQ(clicks.size(), row.clicks);
    // The joined list covers whichever notification came; it is empty for the rows released
    // outside.
    for (CExtBannerCtrl* from : closes + clicks)
        EXPECT_EQ(from, banner);
    EXPECT_FALSE(banner->IsPressed());
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ExtBannerCtrl, BannerClicks,
    testing::Values(PressRelease{"close_released_on_close", kOnClose, kOnClose, 1, 0},
                    PressRelease{"body_released_on_body", kOnBody, kOnBody, 0, 1},
                    PressRelease{"close_released_on_body", kOnClose, kOnBody, 0, 1},
                    PressRelease{"body_released_on_close", kOnBody, kOnClose, 1, 0},
                    PressRelease{"close_released_outside", kOnClose, kBelowBanner, 0, 0},
                    PressRelease{"body_released_outside", kOnBody, kBelowBanner, 0, 0}),
    [](const testing::TestParamInfo<PressRelease>& row) { return row.param.name; });

// The colours to paint with, followed by the colours expected in the first and last column.
struct Background {
    const char* name;
    QColor start;
    QColor end;
    int width;
    int depth;
    QColor left;
    QColor right;
};

void PrintTo(const Background& row, std::ostream* out) {
    *out << row.name;
}

class BannerBackground : public ExtBannerCtrlTest,
                         public testing::WithParamInterface<Background> {};

TEST_P(BannerBackground, EndsOfTheGradientAndTheBottomLine) {
    const Background& row = GetParam();
    banner->startColor = row.start;
    banner->endColor = row.end;
    banner->lineColor = QColor(200, 0, 0);
    banner->depth = row.depth;
    banner->headlineText.clear(); // a long line would reach the right edge
    banner->bodyText.clear();
    banner->resize(row.width, 50);
    const QImage image = Grab();

    // Row 48 is the last one above the bottom line, which takes row 49 of the 50. With a width of
    // 1 both points are column 0, so that case has to expect the same colour twice.
    for (int y : {0, 25, 48}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(image.pixelColor(0, y), row.left);
        EXPECT_EQ(image.pixelColor(row.width - 1, y), row.right);
    }
    EXPECT_EQ(image.pixelColor(0, 49), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(row.width - 1, 49), QColor(200, 0, 0));
}

const QColor kWhite(255, 255, 255);
const QColor kLilac(128, 128, 192);
const QColor kSteel(101, 141, 190);

// The 24-bit row expects a full gradient, while the 8-bit row expects the end colour even in the
// first column.
INSTANTIATE_TEST_SUITE_P(
    ExtBannerCtrl, BannerBackground,
    testing::Values(
        Background{"gradient", kWhite, kLilac, 400, 32, kWhite, kLilac},
        Background{"gradient_from_dark_to_light", kSteel, kWhite, 37, 24, kSteel, kWhite},
        Background{"equal_colours_are_flat", kSteel, kSteel, 400, 32, kSteel, kSteel},
        Background{"eight_bit_screen_takes_end_colour", kWhite, kLilac, 400, 8, kLilac, kLilac},
        Background{"one_pixel_wide_takes_start_colour", kWhite, kLilac, 1, 32, kWhite, kWhite}),
    [](const testing::TestParamInfo<Background>& row) { return row.param.name; });

// No colours are set here, so the numbers rest on the banner's own defaults running from 255, 255,
// 255 to 128, 128, 192. A width of 201 gives 200 steps, which puts column 100 exactly half way.
TEST_F(ExtBannerCtrlTest, GradientColumnsAreTruncatedNotRounded) {
    banner->headlineText.clear();
    banner->bodyText.clear();
    banner->resize(201, 50);
    const QImage image = Grab();
    // Column 100 of 201 is half way: 255 and 128 give 191.5, 255 and 192 give 223.5.
    EXPECT_EQ(image.pixelColor(100, 40), QColor(191, 191, 223));
    // Column 1: t = 1/200, 255 - 127/200 = 254.365 and 255 - 63/200 = 254.685.
    EXPECT_EQ(image.pixelColor(1, 40), QColor(254, 254, 254));
}

TEST_F(ExtBannerCtrlTest, FontsAreTheDesktopsScaledUpAtTheFirstPaint) {
    // The fonts are read only after a paint, since that is when they are set.
    Grab();
    const QFont headline = banner->HeadlineFont();
    EXPECT_EQ(headline.weight(), QFont::Black);
    const int caption = QFontInfo(QApplication::font()).pixelSize();
    // The cast drops the fraction: a caption of 13 pixels gives 19.5 and so 19. The body font
    // below works alike, 13 giving 16.25 and so 16.
    EXPECT_EQ(headline.pixelSize(), static_cast<int>(caption * 1.5));
    const int menu = QFontInfo(QApplication::font("QMenu")).pixelSize();
    EXPECT_EQ(banner->BodyFont().pixelSize(), static_cast<int>(menu * 1.25));
}

} // namespace

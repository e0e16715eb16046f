#include "ui/ExtBannerCtrl.h"

#include "ui/MakerInfo.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// The close button's frame and fill follow the selection colour, as the
// caption buttons of the desktop's tool windows do.
QColor Blend(const QColor& colour, const QColor& toward, double share) {
    const auto mix = [share](float from, float to) {
        return static_cast<float>(from * (1 - share) + to * share);
    };
    return QColor::fromRgbF(mix(colour.redF(), toward.redF()),
                            mix(colour.greenF(), toward.greenF()),
                            mix(colour.blueF(), toward.blueF()));
}

QFont Scaled(QFont font, double factor) {
    font.setPixelSize(static_cast<int>(QFontInfo(font).pixelSize() * factor));
    return font;
}

int Component(int start, int end, double t) {
    return static_cast<int>(start * (1.0 - t) + end * t);
}

} // namespace

CExtBannerCtrl::CExtBannerCtrl(QWidget* parent)
    : QWidget(parent), headlineText(QString::fromUtf8(MakerInfo::kBannerHeadline)),
      bodyText(QString::fromUtf8(MakerInfo::kBannerBody)) {
    // The whole banner is painted at every paint; nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QRect CExtBannerCtrl::CloseButtonRect() const {
    const QRect client = rect();
    const int side = client.height() / 2;
    const int right = client.left() + client.width();
    return QRect(right - side, client.top(), side, side).adjusted(5, 5, -5, -5);
}

void CExtBannerCtrl::LoadFonts() {
    // The desktop's small caption font is its ordinary user-interface font
    // in size; Qt's title font is a heading size and would push the second
    // line out of the banner.
    QFont caption = QApplication::font();
    caption.setWeight(QFont::Black);
    m_headlineFont = Scaled(caption, 1.5);
    m_bodyFont = Scaled(QApplication::font("QMenu"), 1.25);
    m_fontsLoaded = true;
}

int CExtBannerCtrl::ScreenDepth() const {
    const QScreen* current = screen();
    return current ? current->depth() : 32;
}

void CExtBannerCtrl::paintEvent(QPaintEvent*) {
    if (!m_fontsLoaded)
        LoadFonts();
    // The widget's backing store is the off-screen buffer: what is drawn
    // here reaches the screen in one piece.
    QPainter dc(this);
    const QRect client = rect();
    dc.setClipRect(client);
    DrawBackground(dc, client);
    DrawContent(dc, client);
    DrawCloseButton(dc, CloseButtonRect());
}

void CExtBannerCtrl::DrawBackground(QPainter& dc, const QRect& rect) {
    if (startColor == endColor) {
        dc.fillRect(rect, startColor);
    } else if (ScreenDepth() <= 8) {
        dc.fillRect(rect, endColor);
    } else {
        const int width = rect.width();
        for (int i = 0; i < width; ++i) {
            const double t = width > 1 ? static_cast<double>(i) / (width - 1) : 0.0;
            const QColor column(Component(startColor.red(), endColor.red(), t),
                                Component(startColor.green(), endColor.green(), t),
                                Component(startColor.blue(), endColor.blue(), t));
            dc.fillRect(QRect(rect.left() + i, rect.top(), 1, rect.height()), column);
        }
    }
    DrawBottomLine(dc, rect);
}

void CExtBannerCtrl::DrawBottomLine(QPainter& dc, const QRect& rect) {
    dc.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), lineColor);
}

void CExtBannerCtrl::DrawContent(QPainter& dc, const QRect& rect) {
    dc.save();
    dc.setPen(palette().color(QPalette::HighlightedText));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;

    dc.setFont(m_headlineFont);
    const QPoint headline(rect.left() + marginLeft, rect.top() + marginTop);
    dc.drawText(QRect(headline, QSize(1, 1)), flags, headlineText);

    // The second line starts lineGap pixels below the headline's character
    // height.
    dc.setFont(m_bodyFont);
    const QPoint body(headline.x() + bodyIndent,
                      headline.y() + lineGap + QFontInfo(m_headlineFont).pixelSize());
    dc.drawText(QRect(body, QSize(1, 1)), flags, bodyText);
    dc.restore();
}

void CExtBannerCtrl::DrawCloseButton(QPainter& dc, const QRect& rect) const {
    dc.save();
    const QColor highlight = palette().color(QPalette::Highlight);
    if (m_pressed || m_hover) {
        const QColor fill = Blend(highlight, Qt::white, m_pressed ? 0.45 : 0.7);
        dc.fillRect(rect, fill);
        dc.setPen(highlight);
        dc.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    // The cross, drawn on pixel centres so both strokes stay symmetric.
    dc.setRenderHint(QPainter::Antialiasing);
    dc.setPen(QPen(palette().color(QPalette::ButtonText), 1.6, Qt::SolidLine, Qt::FlatCap));
    const QRectF glyph = QRectF(rect).adjusted(4.5, 4.5, -4.5, -4.5);
    dc.drawLine(glyph.topLeft(), glyph.bottomRight());
    dc.drawLine(glyph.topRight(), glyph.bottomLeft());
    dc.restore();
}

bool CExtBannerCtrl::IsUnderPointer(const QPoint& point) const {
    return rect().contains(point);
}

// The pointer has gone elsewhere: nothing is hovered or held any more.
void CExtBannerCtrl::LoseMouse() {
    m_pressed = false;
    m_hover = false;
    update();
}

void CExtBannerCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!IsUnderPointer(point)) {
        // Dragged off the banner with the button down: the press is given up.
        LoseMouse();
        return;
    }
    const bool overClose = CloseButtonRect().contains(point);
    if (overClose != m_hover) {
        m_hover = overClose;
        update();
    }
}

void CExtBannerCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const bool pressed = m_pressed || CloseButtonRect().contains(event->position().toPoint());
    if (pressed != m_pressed) {
        m_pressed = pressed;
        update();
    }
}

void CExtBannerCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    repaint();
    // What was clicked is decided by where the button comes up.
    const QPoint point = event->position().toPoint();
    if (!IsUnderPointer(point))
        return;
    if (CloseButtonRect().contains(point))
        emit g_nMsgNotifyBtnClose(this);
    else
        emit g_nMsgNotifyBtnClick(this);
}

void CExtBannerCtrl::leaveEvent(QEvent* event) {
    LoseMouse();
    QWidget::leaveEvent(event);
}

void CExtBannerCtrl::focusOutEvent(QFocusEvent* event) {
    LoseMouse();
    QWidget::focusOutEvent(event);
}

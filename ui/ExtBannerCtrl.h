#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

// A two-line advertisement on a horizontal colour gradient with a small close
// button in its top-right corner. It only tells its parent what the user did:
// g_nMsgNotifyBtnClose when the left button is released over the close
// button, g_nMsgNotifyBtnClick when it is released anywhere else on the
// banner. A release outside the banner tells nothing. The signals are emitted
// from the release handler, so a direct connection runs before it returns.
//
// The parent sets the public appearance fields after construction and then
// places the banner; a later change needs an update().
class CExtBannerCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CExtBannerCtrl(QWidget* parent = nullptr);

    QString headlineText;
    QString bodyText;
    int marginLeft = 5; // from the left edge to the headline
    int marginTop = 3;  // from the top edge to the headline
    int bodyIndent = 4; // of the second line, relative to the headline
    int lineGap = 10;   // from the bottom of the headline's characters to the second line
    QColor startColor{255, 255, 255}; // gradient at the left edge
    QColor endColor{128, 128, 192};   // gradient at the right edge
    QColor lineColor{0, 0, 0};        // line along the bottom edge

    // Fonts of the two lines, taken from the desktop at the first paint.
    const QFont& HeadlineFont() const { return m_headlineFont; }
    const QFont& BodyFont() const { return m_bodyFont; }

    // The close button: a square in the top-right corner half the banner's
    // height on a side, less 5 pixels all round.
    QRect CloseButtonRect() const;
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }

signals:
    void g_nMsgNotifyBtnClose(CExtBannerCtrl* banner);
    void g_nMsgNotifyBtnClick(CExtBannerCtrl* banner);

protected:
    virtual void DrawBackground(QPainter& dc, const QRect& rect);
    virtual void DrawContent(QPainter& dc, const QRect& rect);
    virtual void DrawBottomLine(QPainter& dc, const QRect& rect);
    // Bits per pixel of the screen the banner is on.
    virtual int ScreenDepth() const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void LoadFonts();
    void DrawCloseButton(QPainter& dc, const QRect& rect) const;
    bool IsUnderPointer(const QPoint& point) const;
    void LoseMouse();

    QFont m_headlineFont;
    QFont m_bodyFont;
    bool m_fontsLoaded = false;
    bool m_hover = false;
    bool m_pressed = false;
};

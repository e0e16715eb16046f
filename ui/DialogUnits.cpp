#include "ui/DialogUnits.h"

#include <QFontMetrics>

#include <cmath>

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv does.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over both alphabets, rounded to the nearest pixel.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseWidth = (letters / 26 + 1) / 2;
    m_baseHeight = metrics.height();
}

int CDialogUnits::MapX(int units) const {
    return MulDiv(units, m_baseWidth, 4);
}

int CDialogUnits::MapY(int units) const {
    return MulDiv(units, m_baseHeight, 8);
}

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    const int left = MapX(x);
    const int top = MapY(y);
    return QRect(left, top, MapX(x + cx) - left, MapY(y + cy) - top);
}

QSize CDialogUnits::ToPixels(int cx, int cy) const {
    return QSize(MapX(cx), MapY(cy));
}

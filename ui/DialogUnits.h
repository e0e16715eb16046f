#pragma once

#include <QFont>
#include <QRect>

// Converts dialog units to pixels the way the classic dialog templates do:
// horizontally a quarter of the font's average character width, vertically an
// eighth of its height, so a layout keeps its proportions with any font.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int BaseWidth() const { return m_baseWidth; }

    // Maps the edges, not the size, so neighbouring items never overlap or
    // leave a one-pixel gap through rounding.
    QRect ToPixels(int x, int y, int cx, int cy) const;
    QSize ToPixels(int cx, int cy) const;

private:
    int MapX(int units) const;
    int MapY(int units) const;

    int m_baseWidth;
    int m_baseHeight;
};

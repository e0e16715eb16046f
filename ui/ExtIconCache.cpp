#include "ui/ExtIconCache.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// One link of the chain: a rounded bar on a 16-unit grid, tilted so that
// two of them interlock across the page's lower right corner.
void DrawChainLink(QPainter& painter, QPointF centre) {
    painter.save();
    painter.translate(centre);
    painter.rotate(-45);
    painter.drawRoundedRect(QRectF(-3.6, -1.7, 7.2, 3.4), 1.7, 1.7);
    painter.restore();
}

} // namespace

CExtIconCache::CExtIconCache() {
    for (const int side : {16, 32})
        m_defaultIcon.addPixmap(DrawSiteIcon(side));
}

CExtIconCache::~CExtIconCache() = default;

QIcon CExtIconCache::GetIcon(const QString& key) {
    const auto it = m_icons.constFind(key);
    if (it != m_icons.constEnd())
        return *it;
    m_icons.insert(key, m_defaultIcon);
    return m_defaultIcon;
}

QPixmap CExtIconCache::DrawSiteIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);

    // The page: a sheet with its upper right corner folded down.
    QPainterPath sheet;
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(9.5, 0.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 15.5);
    sheet.lineTo(2.5, 15.5);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(96, 108, 128), 1));
    painter.setBrush(QColor(252, 252, 252));
    painter.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(9.5, 0.5);
    fold.lineTo(9.5, 4.5);
    fold.lineTo(13.5, 4.5);
    painter.setBrush(QColor(214, 220, 230));
    painter.drawPath(fold);

    painter.setPen(QPen(QColor(176, 186, 202), 1));
    for (const double y : {3.5, 5.5, 7.5})
        painter.drawLine(QPointF(4.5, y), QPointF(y < 5 ? 8 : 11.5, y));

    // The chain link, two interlocked bars in a strong blue with a light
    // halo so it stays apart from the page's lines.
    painter.setBrush(Qt::NoBrush);
    for (const auto& [colour, width] :
         {std::pair{QColor(255, 255, 255), 3.2}, std::pair{QColor(30, 96, 196), 1.5}}) {
        painter.setPen(QPen(colour, width));
        DrawChainLink(painter, QPointF(7.4, 12.0));
        DrawChainLink(painter, QPointF(11.0, 8.4));
    }
    return pixmap;
}

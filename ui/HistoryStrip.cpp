/*
 * Draws recorded checks as coloured spans on a time axis, with the times of both ends below.
 * SetChecks sorts and stores them with the given now and asks for a repaint; painting reads that
 * stored state and no clock, so the last span grows only through another SetChecks.
 */
#include "ui/HistoryStrip.h"

#include "core/EntryText.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kBarHeight = 18;
constexpr int kMargin = 4;

} // namespace

CHistoryStrip::CHistoryStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CHistoryStrip::SetChecks(std::vector<RecordedCheck> checks, std::int64_t now) {
    // Painting takes the front as the oldest and the back as the newest; checks with equal times
    // keep their given order.
    std::ranges::stable_sort(checks, {}, &RecordedCheck::time);
    m_checks = std::move(checks);
    m_now = now;
    update();
}

QColor CHistoryStrip::VerdictColour(LinkStatus status) {
    switch (status) {
    case LinkStatus::Ok:
        return {46, 160, 67};
    case LinkStatus::NoFollow:
        return {230, 160, 30};
    case LinkStatus::Unchecked:
        return {200, 200, 200};
    default:
        return {210, 50, 45};
    }
}

QSize CHistoryStrip::sizeHint() const {
    // Three margins: above the bar, between bar and labels, and below the labels.
    return {400, kBarHeight + fontMetrics().height() + 3 * kMargin};
}

void CHistoryStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bar(kMargin, kMargin, width() - 2 * kMargin, kBarHeight);
    painter.fillRect(bar, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    if (m_checks.empty())
        return;
    const std::int64_t first = m_checks.front().time;
    // A check later than now moves the end of the axis out to itself.
    const std::int64_t last = std::max(m_now, m_checks.back().time);
    // At least 1, so a single check made at now does not divide by zero.
    const double span = static_cast<double>(std::max<std::int64_t>(last - first, 1));
    // Maps a time to a pixel inside the frame: with a bar 102 wide and a span of 200, a check 50
    // after the first lands 25 pixels in.
    const auto x = [&](std::int64_t time) {
        return bar.left() + 1 +
               static_cast<int>(static_cast<double>(time - first) / span *
                                static_cast<double>(bar.width() - 2));
    };
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        const std::int64_t end = i + 1 < m_checks.size() ? m_checks[i + 1].time : last;
        const int left = x(m_checks[i].time);
        const int right = std::max(x(end), left + 1); // every check shows, however short
        painter.fillRect(QRect(left, bar.top() + 1, right - left, bar.height() - 2),
                         VerdictColour(m_checks[i].status));
    }
    // The axis: the first check at the left, the end at the right.
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect labels(bar.left(), bar.bottom() + kMargin, bar.width(), fontMetrics().height());
    painter.drawText(labels, Qt::AlignLeft, QString::fromStdString(CheckTimeText(first)));
    painter.drawText(labels, Qt::AlignRight, QString::fromStdString(CheckTimeText(last)));
}

#pragma once

#include "storage/RecordedCheck.h"

#include <QWidget>

#include <cstdint>
#include <vector>

// An entry's recorded checks along a time axis: from each check to the next
// (the last one to now) the strip takes the colour of that check's verdict,
// green where the page linked, amber for No Follow and red otherwise, so
// the spans when the link was there and when not show at a glance.
class CHistoryStrip : public QWidget {
    Q_OBJECT

public:
    explicit CHistoryStrip(QWidget* parent = nullptr);

    // checks in any order; now ends the last span.
    void SetChecks(std::vector<RecordedCheck> checks, std::int64_t now);

    // The colour a verdict is painted in.
    static QColor VerdictColour(LinkStatus status);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<RecordedCheck> m_checks; // oldest first
    std::int64_t m_now = 0;
};

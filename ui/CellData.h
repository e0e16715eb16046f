#pragma once

#include <QColor>
#include <QIcon>

// Drawing attributes of one cell of a report list.
struct CellData {
    QColor textColor = Qt::white; // applies only while hasTextColor is set
    bool hasTextColor = false;
    QIcon icon; // drawn at the left of the cell when not null
};

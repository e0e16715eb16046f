#pragma once

#include "ui/CellData.h"

#include <cstdint>
#include <vector>

// The record a report list keeps for each row: the caller's value and the
// attributes of the cells, indexed by column. Cell 0's text colour colours
// the whole row; another cell's colours only that cell.
struct RowData {
    std::vector<CellData> cells;
    std::uintptr_t data = 0;
    // The caller's marks for the row, which a filter of the list may test.
    std::uint32_t marks = 0;
};

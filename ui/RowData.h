#pragma once

#include "CellData.h"

#include <cstdint>
#include <vector>

// The record a report list keeps for each row: the caller's value and the
// attributes of the cells, indexed by column. Only cell 0's text colour is
// consulted, and it colours the whole row.
struct RowData {
    std::vector<CellData> cells;
    std::uintptr_t data = 0;
};

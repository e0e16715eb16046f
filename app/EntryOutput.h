#pragma once

#include "app/OutputFormat.h"
#include "core/LinkRecord.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// How the check command prints whole tables it knows at once: rows of cells
// as an aligned table or as CSV. (A list being checked is printed row by row
// by CListPrinter.)

using TextRow = std::vector<std::string>;

// The list view's column titles, and the cells of its columns for the entry
// at position number (from 1).
extern const TextRow kListHeader;
TextRow CellsOf(std::size_t number, const LinkRecord& entry);

// A cell as the table shows it: valid UTF-8 with every control character,
// tab and line feed among them, escaped (EscapedControls), so a cell stays
// on its line and the terminal obeys nothing in it.
std::string TableCell(std::string_view text);

// Columns on a terminal: characters of UTF-8 text, and one row with each
// cell (as TableCell shows it) padded to its column's width, two blanks
// between columns.
std::size_t DisplayWidth(const std::string& utf8);
std::string AlignedLine(const TextRow& row, const std::vector<std::size_t>& widths);
// The width of each column of rows: that of its widest cell as shown.
std::vector<std::size_t> ColumnWidths(const std::vector<TextRow>& rows);

// Rows, the first one a header, as CSV for the CSV format (ShownCsvLine)
// and otherwise as columns two blanks apart.
void PrintRows(std::ostream& out, OutputFormat format, const std::vector<TextRow>& rows);

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as spreadsheets write them: fields separated by
// commas, rows ended by LF or CR LF, a field in double quotes may hold
// commas, line breaks and doubled quotes. Rows and errors carry the number
// of the physical line on which the row starts, counted from 1, so a
// message can point into the file even when quoted fields span lines.

struct CsvRow {
    std::size_t line = 0;
    std::vector<std::string> fields;

    bool operator==(const CsvRow&) const = default;
};

struct CsvError {
    std::size_t line = 0;
    std::string reason;

    bool operator==(const CsvError&) const = default;
};

// Every row that reads, and one error for each row that does not; reading
// goes on after an error at the next line, so one run names all the bad
// rows. A UTF-8 byte-order mark at the start is dropped. An empty line is a
// row with one empty field.
struct CsvTable {
    std::vector<CsvRow> rows;
    std::vector<CsvError> errors;
};

CsvTable ReadCsv(std::string_view text);

// The field as it is written into a row: quoted, with its quotes doubled,
// when it holds a comma, a quote or a line break, so that ReadCsv gives it
// back unchanged.
std::string CsvField(std::string_view text);

// The fields as one row, ended by LF.
std::string CsvLine(const std::vector<std::string>& fields);

// A spreadsheet takes a cell starting with '=', '+', '-', '@', a tab or a
// carriage return for a formula, and runs it. Such a cell is written with
// a leading "'", which the spreadsheet shows as text, and read back
// without it. Cells that start with "'" and then one of those get one
// more, so that every cell reads back exactly as it was written.
std::string SpreadsheetCell(std::string_view text);
std::string FromSpreadsheetCell(std::string_view cell);

// A row of a table the program writes for people and their spreadsheets,
// not to read back (the list's verdicts, the history): each cell valid
// UTF-8, its controls but tab and line breaks escaped (EscapedControls;
// the quoting carries those), and then written as SpreadsheetCell writes
// it, so a page or list entry cannot plant a formula.
std::string ShownCsvCell(std::string_view text);
std::string ShownCsvLine(const std::vector<std::string>& fields);

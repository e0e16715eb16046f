#include "core/Csv.h"

#include "core/CsvReader.h"
#include "core/SafeText.h"

CsvTable ReadCsv(std::string_view text) {
    CsvReader reader(CsvReader::FromText(text));
    CsvTable table;
    while (auto next = reader.Next()) {
        if (CsvRow* row = std::get_if<CsvRow>(&*next))
            table.rows.push_back(std::move(*row));
        else
            table.errors.push_back(std::get<CsvError>(std::move(*next)));
    }
    return table;
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    return line + '\n';
}

namespace {

// Whether the text, after its leading quotes, starts like a formula.
bool LooksLikeFormula(std::string_view text) {
    const std::size_t first = text.find_first_not_of('\'');
    return first != std::string_view::npos &&
           std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

} // namespace

std::string SpreadsheetCell(std::string_view text) {
    return LooksLikeFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string FromSpreadsheetCell(std::string_view cell) {
    if (cell.starts_with('\'') && LooksLikeFormula(cell))
        cell.remove_prefix(1);
    return std::string(cell);
}

std::string ShownCsvCell(std::string_view text) {
    return SpreadsheetCell(EscapedControls(text, "\t\r\n"));
}

std::string ShownCsvLine(const std::vector<std::string>& fields) {
    std::vector<std::string> cells;
    cells.reserve(fields.size());
    for (const std::string& field : fields)
        cells.push_back(ShownCsvCell(field));
    return CsvLine(cells);
}

#include "app/EntryOutput.h"

#include "core/Csv.h"
#include "core/EntryText.h"
#include "core/SafeText.h"
#include "core/TextConversion.h"

#include <algorithm>
#include <ostream>

std::string TableCell(std::string_view text) {
    return EscapedControls(text);
}

std::size_t DisplayWidth(const std::string& utf8) {
    return static_cast<std::size_t>(std::ranges::count_if(
        utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string AlignedLine(const TextRow& row, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            line += "  ";
        const std::string cell = TableCell(row[i]);
        line += cell;
        // A cell wider than its column pushes the rest of its row along.
        if (i + 1 < row.size())
            line.append(widths[i] - std::min(widths[i], DisplayWidth(cell)), ' ');
    }
    return line;
}

std::vector<std::size_t> ColumnWidths(const std::vector<TextRow>& rows) {
    std::vector<std::size_t> widths;
    for (const TextRow& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(TableCell(row[i])));
    }
    return widths;
}

namespace {

void PrintTable(std::ostream& out, const std::vector<TextRow>& rows) {
    const std::vector<std::size_t> widths = ColumnWidths(rows);
    for (const TextRow& row : rows)
        out << AlignedLine(row, widths) << '\n';
}

void PrintCsv(std::ostream& out, const std::vector<TextRow>& rows) {
    for (const TextRow& row : rows)
        out << ShownCsvLine(row);
}

} // namespace

const TextRow kListHeader = {"#", "Site", "Link", "Status", "Last check"};

TextRow CellsOf(std::size_t number, const LinkRecord& entry) {
    return {std::to_string(number), ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl),
            StatusText(entry.status), CheckTimeText(entry.lastCheck)};
}

void PrintRows(std::ostream& out, OutputFormat format, const std::vector<TextRow>& rows) {
    if (format == OutputFormat::Csv)
        PrintCsv(out, rows);
    else
        PrintTable(out, rows);
}

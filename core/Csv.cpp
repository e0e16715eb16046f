#include "core/Csv.h"

#include "core/Result.h"
#include "core/SafeText.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads one row from text at pos, moving pos past its line end and counting
// the line feeds it passes in line.
class RowReader {
public:
    RowReader(std::string_view text, std::size_t& pos, std::size_t& line)
        : m_text(text), m_pos(pos), m_line(line) {}

    // Fills fields with the row, or fails with the reason it is not valid.
    Result<> Read(std::vector<std::string>& fields) {
        for (;;) {
            std::string field;
            Result<> read = Peek() == '"' ? ReadQuoted(field) : ReadPlain(field);
            if (!read)
                return read;
            fields.push_back(std::move(field));
            if (Peek() != ',') {
                EndRow();
                return {};
            }
            ++m_pos;
        }
    }

    // After an error: on to the start of the next line.
    void SkipLine() {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n')
            ++m_pos;
        EndRow();
    }

private:
    static constexpr int kEnd = -1;

    // A byte as unsigned, so that 0xFF is never taken for the end.
    int Peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? static_cast<unsigned char>(m_text[m_pos + ahead])
                                             : kEnd;
    }

    Result<> ReadPlain(std::string& field) {
        for (int c = Peek(); c != kEnd && c != ',' && c != '\n'; c = Peek()) {
            if (c == '"')
                return Failure{"quote inside a field that does not start with one"};
            if (c == '\r' && Peek(1) != '\n')
                return Failure{"carriage return without a line feed"};
            if (c == '\r')
                break;
            field += static_cast<char>(c);
            ++m_pos;
        }
        return {};
    }

    Result<> ReadQuoted(std::string& field) {
        ++m_pos;
        for (;;) {
            const int c = Peek();
            if (c == kEnd)
                return Failure{"quoted field not closed"};
            ++m_pos;
            if (c == '"' && Peek() != '"')
                break;
            if (c == '"')
                ++m_pos;
            if (c == '\n')
                ++m_line;
            field += static_cast<char>(c);
        }
        const int next = Peek();
        if (next == kEnd || next == ',' || next == '\n' || (next == '\r' && Peek(1) == '\n'))
            return {};
        return Failure{"text after the closing quote of a field"};
    }

    void EndRow() {
        if (Peek() == '\r')
            ++m_pos;
        if (Peek() == '\n') {
            ++m_pos;
            ++m_line;
        }
    }

    std::string_view m_text;
    std::size_t& m_pos;
    std::size_t& m_line;
};

} // namespace

CsvTable ReadCsv(std::string_view text) {
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    CsvTable table;
    std::size_t pos = 0;
    std::size_t line = 1;
    while (pos < text.size()) {
        RowReader reader(text, pos, line);
        CsvRow row{line, {}};
        if (const Result<> read = reader.Read(row.fields); !read) {
            table.errors.push_back({row.line, read.Reason()});
            reader.SkipLine();
        } else {
            table.rows.push_back(std::move(row));
        }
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

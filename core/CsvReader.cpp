#include "core/CsvReader.h"

#include "core/Result.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How much is read at a time; a row longer than what is held reads on in
// steps as large as the text held, so a huge row costs no more than twice.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Reads one row from text at pos, moving pos past its line end and counting
// the line feeds it passes in line. Notes when it looked past the end of the
// text, where a row read with more of the file may end differently.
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
        while (Peek() != kEnd && Peek() != '\n')
            ++m_pos;
        EndRow();
    }

    bool LookedPastEnd() const { return m_pastEnd; }

private:
    static constexpr int kEnd = -1;

    // A byte as unsigned, so that 0xFF is never taken for the end.
    int Peek(std::size_t ahead = 0) {
        if (m_pos + ahead < m_text.size())
            return static_cast<unsigned char>(m_text[m_pos + ahead]);
        m_pastEnd = true;
        return kEnd;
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
    bool m_pastEnd = false;
};

} // namespace

CsvReader::Source CsvReader::FromText(std::string_view text) {
    return [text](std::string& buffer, std::size_t most) mutable {
        const std::string_view part = text.substr(0, most);
        buffer.append(part);
        text.remove_prefix(part.size());
        return part.size();
    };
}

CsvReader::CsvReader(Source source) : m_source(std::move(source)) {}

std::optional<std::variant<CsvRow, CsvError>> CsvReader::Next() {
    if (!m_started) {
        while (m_buffer.size() < kByteOrderMark.size() && More(kChunk)) {
        }
        if (std::string_view(m_buffer).starts_with(kByteOrderMark))
            m_pos = kByteOrderMark.size();
        m_started = true;
    }
    DropReadBytes();
    for (;;) {
        if (m_pos >= m_buffer.size() && !More(kChunk))
            return std::nullopt;
        std::size_t pos = m_pos;
        std::size_t line = m_line;
        RowReader reader(m_buffer, pos, line);
        CsvRow row{line, {}};
        const Result<> read = reader.Read(row.fields);
        if (!read)
            reader.SkipLine();
        // The row may go on in the part of the file not read yet.
        if (reader.LookedPastEnd() && More(std::max(kChunk, m_buffer.size())))
            continue;
        m_pos = pos;
        m_line = line;
        if (!read)
            return CsvError{row.line, read.Reason()};
        return row;
    }
}

bool CsvReader::More(std::size_t most) {
    if (m_ended)
        return false;
    m_ended = m_source(m_buffer, most) == 0;
    return !m_ended;
}

// Once most of what is held has been read, it goes, so the text held stays
// near the size of a row.
void CsvReader::DropReadBytes() {
    if (m_pos >= kChunk && m_pos >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
}

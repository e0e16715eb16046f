#pragma once

#include "core/Csv.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Reads the rows of ReadCsv one at a time, holding no more of the text than
// the row being read and what the last read brought in with it: a file of a
// million rows goes through in the memory of one.
class CsvReader {
public:
    // Appends up to most bytes to buffer and gives how many; 0 at the end.
    using Source = std::function<std::size_t(std::string& buffer, std::size_t most)>;

    explicit CsvReader(Source source);
    // A source that gives text, which must outlive the reader.
    static Source FromText(std::string_view text);

    // The next row, or the error of the next row that does not read (reading
    // then goes on at the line after it); nothing after the last.
    std::optional<std::variant<CsvRow, CsvError>> Next();

private:
    bool More(std::size_t most);
    void DropReadBytes();

    Source m_source;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    bool m_started = false;
    bool m_ended = false;
};

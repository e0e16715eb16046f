#pragma once

#include "core/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct gzFile_s;

// Reads an access log a line at a time, plain or gzip-compressed (told by
// its first bytes, not by its name, so a compressed log on standard input
// reads too; concatenated gzip members read as one file), holding one
// buffer whatever the file's size. A line longer than the buffer is passed
// over and counted.
class CAccessLogReader {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

    CAccessLogReader() = default;
    ~CAccessLogReader();
    CAccessLogReader(const CAccessLogReader&) = delete;
    CAccessLogReader& operator=(const CAccessLogReader&) = delete;

    // path, or "-" for standard input (which is left open at the end).
    Result<> Open(const std::string& path);
    // The next line, without its line feed; false at the end of the file or
    // at a read error, which Error then tells.
    bool NextLine(std::string_view& line);
    const std::string& Error() const { return m_error; }
    std::size_t OverlongLines() const { return m_overlong; }
    // Bytes read from the file as it is (compressed when it is).
    std::size_t BytesRead() const;

private:
    bool Fill();

    gzFile_s* m_file = nullptr;
    std::vector<char> m_buffer = std::vector<char>(kBufferBytes);
    std::size_t m_start = 0; // of the first line not yet given
    std::size_t m_end = 0;   // of the bytes read
    bool m_atEnd = false;
    std::size_t m_overlong = 0;
    std::string m_error;
};

#include "app/AccessLogReader.h"

#include "core/SystemError.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CAccessLogReader::~CAccessLogReader() {
    if (m_file)
        gzclose(m_file);
}

Result<> CAccessLogReader::Open(const std::string& path) {
    // Standard input is read through a copy of its descriptor, so closing
    // the reader leaves it open.
    const int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Failure{SystemErrorText(errno)};
    m_file = gzdopen(fd, "rb");
    if (!m_file) {
        ::close(fd);
        return Failure{"out of memory"};
    }
    // A large buffer for the compressed side too: fewer, larger reads.
    gzbuffer(m_file, 256 * 1024);
    return {};
}

bool CAccessLogReader::Fill() {
    if (m_atEnd)
        return false;
    if (m_start > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    const int read =
        gzread(m_file, m_buffer.data() + m_end, static_cast<unsigned>(m_buffer.size() - m_end));
    if (read <= 0) {
        m_atEnd = true;
        int code = Z_OK;
        const char* message = gzerror(m_file, &code);
        if (read < 0 || code != Z_OK)
            m_error = code == Z_ERRNO ? SystemErrorText(errno) : std::string(message);
        return false;
    }
    m_end += static_cast<std::size_t>(read);
    return true;
}

bool CAccessLogReader::NextLine(std::string_view& line) {
    bool skipping = false; // within a line too long for the buffer
    for (;;) {
        const char* begin = m_buffer.data() + m_start;
        const void* feed = std::memchr(begin, '\n', m_end - m_start);
        if (feed) {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(feed) - begin);
            m_start += length + 1;
            if (skipping) {
                skipping = false;
                continue;
            }
            line = std::string_view(begin, length);
            return true;
        }
        if (m_start == 0 && m_end == m_buffer.size()) {
            // The whole buffer is one line: count it and drop it up to its end.
            if (!skipping)
                ++m_overlong;
            skipping = true;
            m_end = 0;
        }
        if (!Fill()) {
            // The last line may lack its line feed.
            if (m_start == m_end || skipping)
                return false;
            line = std::string_view(m_buffer.data() + m_start, m_end - m_start);
            m_start = m_end;
            return true;
        }
    }
}

std::size_t CAccessLogReader::BytesRead() const {
    return m_file ? static_cast<std::size_t>(gzoffset(m_file)) : 0;
}

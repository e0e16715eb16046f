#include "engine/AccessLogReader.h"

#include "core/SystemError.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CAccessLogReader::~CAccessLogReader() {
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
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
    m_thread = std::thread([this] { Inflate(); });
    return {};
}

void CAccessLogReader::Inflate() {
    for (;;) {
        std::vector<char> chunk;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kChunksAhead; });
            if (m_stop)
                return;
            if (!m_spare.empty()) {
                chunk = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        chunk.resize(kChunkBytes);
        const int read = gzread(m_file, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (read <= 0) {
            int code = Z_OK;
            const char* message = gzerror(m_file, &code);
            const int error = errno;
            const std::lock_guard lock(m_lock);
            if (read < 0 || code != Z_OK)
                m_error = code == Z_ERRNO ? SystemErrorText(error) : std::string(message);
            m_done = true;
            m_changed.notify_all();
            return;
        }
        chunk.resize(static_cast<std::size_t>(read));
        const std::lock_guard lock(m_lock);
        m_ready.push_back(std::move(chunk));
        m_changed.notify_all();
    }
}

bool CAccessLogReader::NextChunk() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_done || !m_ready.empty(); });
    if (m_ready.empty())
        return false;
    m_spare.push_back(std::move(m_chunk));
    m_chunk = std::move(m_ready.front());
    m_ready.pop_front();
    m_position = 0;
    m_changed.notify_all();
    return true;
}

bool CAccessLogReader::NextLine(std::string_view& line) {
    if (m_carryGiven) {
        m_carry.clear();
        m_carryGiven = false;
    }
    if (!m_file)
        return false;
    for (;;) {
        const char* begin = m_chunk.data() + m_position;
        const std::size_t left = m_chunk.size() - m_position;
        const void* feed = left > 0 ? std::memchr(begin, '\n', left) : nullptr;
        if (feed) {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(feed) - begin);
            m_position += length + 1;
            if (m_skipping) {
                m_skipping = false;
                continue;
            }
            if (m_carry.empty() && length < kBufferBytes) {
                line = std::string_view(begin, length);
                return true;
            }
            if (m_carry.size() + length >= kBufferBytes) {
                ++m_overlong;
                m_carry.clear();
                continue;
            }
            m_carry.append(begin, length);
            line = m_carry;
            m_carryGiven = true;
            return true;
        }
        // The rest of the chunk begins a line that the next one goes on with.
        if (!m_skipping) {
            if (m_carry.size() + left >= kBufferBytes) {
                ++m_overlong;
                m_skipping = true;
                m_carry.clear();
            } else {
                m_carry.append(begin, left);
            }
        }
        m_position = m_chunk.size();
        if (!NextChunk()) {
            // The last line may lack its line feed.
            if (m_carry.empty())
                return false;
            line = m_carry;
            m_carryGiven = true;
            return true;
        }
    }
}

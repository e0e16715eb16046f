#pragma once

#include "core/Result.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct gzFile_s;

// Reads an access log a line at a time, plain or gzip-compressed (told by
// its first bytes, not by its name, so a compressed log on standard input
// reads too; concatenated gzip members read as one file). A thread of the
// reader's own reads and inflates the file a chunk at a time, a few chunks
// ahead of the lines taken, so inflating and whatever the caller does with
// the lines go on at once. Memory stays those chunks and one line, whatever
// the file's size: a line of kBufferBytes or more is passed over and
// counted.
class CAccessLogReader {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

    CAccessLogReader() = default;
    // Stops the reading thread.
    ~CAccessLogReader();
    CAccessLogReader(const CAccessLogReader&) = delete;
    CAccessLogReader& operator=(const CAccessLogReader&) = delete;

    // path, or "-" for standard input (which is left open at the end).
    Result<> Open(const std::string& path);
    // The next line, without its line feed, valid until the next call;
    // false at the end of the file or at a read error, which Error then
    // tells.
    bool NextLine(std::string_view& line);
    // Once NextLine returned false: why the file ended early, or empty.
    const std::string& Error() const { return m_error; }
    std::size_t OverlongLines() const { return m_overlong; }

private:
    static constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
    static constexpr std::size_t kChunksAhead = 4;

    void Inflate();
    bool NextChunk();

    gzFile_s* m_file = nullptr;
    std::thread m_thread;

    std::mutex m_lock; // guards what the two threads share, below
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_ready;  // read and not yet taken
    std::vector<std::vector<char>> m_spare; // taken, for the thread to fill again
    bool m_done = false;                    // the thread has read all it will
    bool m_stop = false;                    // the reader is going away
    std::string m_error;                    // set before m_done

    // The caller's side.
    std::vector<char> m_chunk;
    std::size_t m_position = 0; // in m_chunk, of the first byte not yet given
    std::string m_carry;        // a line begun in an earlier chunk
    bool m_carryGiven = false;  // m_carry was the last line given
    bool m_skipping = false;    // within a line too long to keep
    std::size_t m_overlong = 0;
};

#pragma once

#include <sys/resource.h>

#include <csignal>

// A failing writer for the whole process: while the object lives, any write
// that would make a file larger than maxBytes fails with EFBIG. It works for
// every user, root included, unlike a read-only folder.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    struct sigaction m_oldAction {};
};

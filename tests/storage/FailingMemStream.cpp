#include "tests/storage/FailingMemStream.h"

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

extern "C" std::FILE* __real_open_memstream(char** buffer, std::size_t* size);
extern "C" std::FILE* __wrap_open_memstream(char** buffer, std::size_t* size);

namespace {

std::atomic<bool> g_failing{false};

ssize_t FailWrite(void*, const char*, std::size_t) {
    errno = ENOMEM;
    return -1;
}

} // namespace

FailingMemStream::FailingMemStream() {
    g_failing = true;
}

FailingMemStream::~FailingMemStream() {
    g_failing = false;
}

extern "C" std::FILE* __wrap_open_memstream(char** buffer, std::size_t* size) {
    if (!g_failing)
        return __real_open_memstream(buffer, size);
    // Like a memory stream that never got its first byte: the caller's
    // buffer stays empty and needs no freeing.
    *buffer = nullptr;
    *size = 0;
    cookie_io_functions_t functions{};
    functions.write = FailWrite;
    return fopencookie(nullptr, "w", functions);
}

/*
 * Holds a shared flock through an open file descriptor, which the destructor closes to release the
 * lock.
 */
#include "ui/NamedLock.h"

#include "storage/DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CNamedLock::~CNamedLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CNamedLock::Acquire(const std::filesystem::path& folder, const std::string& name) {
    m_path = folder / name;
    // Close-on-exec, so a program started from here does not keep the lock
    // alive after this process has ended.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int result;
    // A signal can interrupt the wait for an exclusive holder; EINTR means try again, not failure.
    do {
        result = ::flock(fd, LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

std::filesystem::path CNamedLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // With the error code argument, a path that cannot be examined gives false instead of
    // throwing.
    if (runtime && *runtime && std::filesystem::is_directory(runtime, error))
        return runtime;
    return GetDataFolder();
}

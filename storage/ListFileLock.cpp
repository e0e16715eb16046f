#include "storage/ListFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// A save takes milliseconds; a holder that keeps the lock this long is hung.
constexpr std::chrono::seconds kLongestWait{10};
constexpr std::chrono::milliseconds kRetryInterval{20};

} // namespace

std::filesystem::path ListFileLock::LockPathOf(const std::filesystem::path& listPath) {
    return listPath.parent_path() / ("." + listPath.filename().string() + ".lock");
}

ListFileLock::ListFileLock(const std::filesystem::path& listPath) {
    m_fd = ::open(LockPathOf(listPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_held = true;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // a file system without locks: go on unlocked
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kRetryInterval);
    }
    m_held = true;
}

ListFileLock::~ListFileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

/*
 * Mounts in the constructor and records a failure instead of throwing it, so callers check
 * mounted() before using the disk. The other methods work on the same folder and size, and the
 * destructor unmounts only what was mounted.
 */
#include "tests/support/TmpfsMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

TmpfsMount::TmpfsMount(const std::filesystem::path& folder, std::size_t bytes)
    : m_folder(folder), m_bytes(bytes) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m_mounted)
        m_why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

TmpfsMount::~TmpfsMount() {
    // A detaching unmount succeeds even while a file on the disk is still open.
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

bool TmpfsMount::MakeReadOnly() {
    // The size is passed again so that the remount keeps the limit.
    const std::string options = "size=" + std::to_string(m_bytes);
    return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()) ==
           0;
}

void TmpfsMount::FillUp(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The loop offers one block more than fits: for 8192 bytes it tries at 0, 4096 and 8192, and
    // the last try meets a full disk.
    const std::vector<char> block(4096, 'f');
    // Bounded: the disk is at most m_bytes large.
    for (std::size_t written = 0; written <= m_bytes; written += block.size())
        if (::write(fd, block.data(), block.size()) <= 0)
            break;
    ::close(fd);
}

#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// A small tmpfs mounted on a folder for the life of the object: a disk that
// really fills up (ENOSPC) or really is read-only (EROFS, which stops root
// too). Mounting needs root with CAP_SYS_ADMIN; where that is missing,
// mounted() is false and why() says so, and the test skips.
class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& folder, std::size_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // Makes the mounted disk read-only; false when that failed.
    bool MakeReadOnly();
    // Writes a file that takes up all the space left.
    void FillUp(const std::filesystem::path& file);

private:
    std::filesystem::path m_folder;
    std::size_t m_bytes;
    bool m_mounted = false;
    std::string m_why;
};

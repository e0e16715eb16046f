#pragma once

#include <filesystem>

// Holds an advisory lock on a hidden file beside the list (".<name>.lock")
// for its lifetime, so that two programs saving the same list take turns
// between reading what is on disk and replacing it.
class ListFileLock {
public:
    explicit ListFileLock(const std::filesystem::path& listPath);
    ~ListFileLock();
    ListFileLock(const ListFileLock&) = delete;
    ListFileLock& operator=(const ListFileLock&) = delete;

    // False when another holder kept the lock for too long. Where no lock
    // file can be made or locked (a read-only folder, a file system without
    // locks) it counts as held: the save then fails or succeeds on its own.
    bool Held() const { return m_held; }

    static std::filesystem::path LockPathOf(const std::filesystem::path& listPath);

private:
    int m_fd = -1;
    bool m_held = false;
};

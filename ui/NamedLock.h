#pragma once

#include <filesystem>
#include <string>

// A lock that marks a running program for other processes: a shared
// advisory lock (flock) on a file named after the lock. Every running
// instance holds it shared, so a second start is not held up; another
// process sees that some instance runs when it cannot take the lock
// exclusively, for example with `flock -n -x FILE true`. The system
// releases it when the process ends, however it ends.
class CNamedLock {
public:
    CNamedLock() = default;
    ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    // Takes the lock on folder/name, creating the file when needed. Returns
    // false when the file cannot be opened or locked.
    bool Acquire(const std::filesystem::path& folder, const std::string& name);
    bool IsHeld() const { return m_fd >= 0; }
    const std::filesystem::path& Path() const { return m_path; }

    // Where the program keeps its lock: $XDG_RUNTIME_DIR when it names a
    // folder, else the data folder.
    static std::filesystem::path DefaultFolder();

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};

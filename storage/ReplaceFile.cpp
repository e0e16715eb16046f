#include "storage/ReplaceFile.h"

#include "core/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

namespace fs = std::filesystem;

namespace {

// False with errno set when the bytes could not all be written.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO; // nothing written and no error: no reason to wait for more
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string TemporaryPrefix(const fs::path& path) {
    return "." + path.filename().string() + ".saving-";
}

// A name no other save uses at the same time, in this process or another:
// the prefix, the process id and a counter.
fs::path TemporaryName(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.parent_path() /
           (TemporaryPrefix(path) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// The process that made a temporary name, or 0 when the name is not one.
pid_t OwnerOf(const std::string& name, const std::string& prefix) {
    if (name.rfind(prefix, 0) != 0)
        return 0;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

bool IsDead(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

int CreateTemporary(const fs::path& path, fs::path& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the new file is in place either way.
void SyncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

Result<> ReplaceFileContents(const fs::path& path, std::string_view bytes) {
    fs::path temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0)
        return Failure{SystemErrorText(errno)};
    // The replacement keeps the permissions the user gave the old file.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    // The first step that fails gives the reason.
    int error = 0;
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Failure{SystemErrorText(error)};
    }
    SyncFolder(path.parent_path());
    return {};
}

// A link's target is read from the folder the link really is in: "..",
// after a folder that is itself a link, is that folder's parent, as the
// system takes it, not the parent written in the path. The last link may
// name a file that does not exist yet.
fs::path ResolveLinks(const fs::path& path) {
    fs::path resolved = path;
    std::error_code error;
    // The same bound the system puts on a chain of links.
    for (int hop = 0; hop < 40 && fs::is_symlink(resolved, error); ++hop) {
        const fs::path target = fs::read_symlink(resolved, error);
        if (error)
            break;
        const fs::path folder = fs::weakly_canonical(resolved.parent_path(), error);
        if (error)
            break;
        resolved = target.is_absolute() ? target : folder / target;
    }
    const fs::path real = fs::weakly_canonical(resolved, error);
    return error ? resolved : real;
}

Result<> MayReplace(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return Failure{SystemErrorText(errno)};
    }
    if ((info.st_mode & 0222) == 0)
        return Failure{"the file is read-only"};
    if (::access(path.c_str(), W_OK) != 0)
        return Failure{SystemErrorText(errno)};
    return {};
}

Result<> MayWriteOutput(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Result<>() : Result<>(Failure{SystemErrorText(errno)});
    if (!S_ISREG(info.st_mode))
        return Failure{"it is not a regular file"};
    return {};
}

Result<> ReplaceOutputFile(const fs::path& path, std::string_view bytes) {
    if (Result<> may = MayWriteOutput(path); !may)
        return may;
    return ReplaceFileContents(path, bytes);
}

void RemoveLeftoverTemporaries(const fs::path& path) {
    const std::string prefix = TemporaryPrefix(path);
    std::error_code error;
    fs::directory_iterator entries(path.parent_path().empty() ? "." : path.parent_path(), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const pid_t owner = OwnerOf(entries->path().filename().string(), prefix);
        if (owner > 0 && owner != ::getpid() && IsDead(owner))
            ::unlink(entries->path().c_str());
    }
}

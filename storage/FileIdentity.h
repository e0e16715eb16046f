#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

// Which file a path names and the state it was in, enough to tell that
// someone has replaced or rewritten it since: a rename over it gives a new
// inode, a rewrite in place a new time or size.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file path names, following links.
FileIdentity IdentityOf(const std::filesystem::path& path);
// The identity of an open file.
FileIdentity IdentityOf(int fd);

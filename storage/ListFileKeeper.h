#pragma once

#include "core/LinkRecord.h"
#include "core/Result.h"
#include "storage/IListFileListener.h"
#include "storage/LinkListFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A list file that exists but could not be read: why, and where it was
// kept before the program goes on with whatever could be read of it.
struct UnreadableList {
    std::filesystem::path file;
    std::string reason;
    // Empty when it could not be kept; keepError then says why, and no save
    // replaces the file until it is.
    std::filesystem::path keptAs;
    std::string keepError;
};

// The list file's life beside a program that shows and checks its entries:
// read at start-up, written after every change, read again when another
// program (a second window on the same list, an editor, a sync tool)
// replaces it. Whatever the other writer changed and whatever changed here
// are merged, and the listener adopts the merged list.
//
// The keeper does not watch the file itself: the program watches the paths
// WatchedPaths gives and calls FileChanged when something happened there.
// One thread uses it at a time.
class ListFileKeeper {
public:
    ListFileKeeper(LinkListFile& file, IListFileListener& listener);
    ListFileKeeper(const ListFileKeeper&) = delete;
    ListFileKeeper& operator=(const ListFileKeeper&) = delete;

    // Reads the file of the data folder and returns its entries in file
    // order. A missing or unreadable file, or one without a list, gives
    // whatever could be read, perhaps nothing. An unreadable file is kept
    // beside the list at once, and Unreadable says so for the user.
    std::vector<LinkRecord> Load();
    // The same for a list file somewhere else.
    std::vector<LinkRecord> Load(const std::filesystem::path& path);

    // Set by a Load that found the file unreadable; none after one that
    // read it or found none.
    const std::optional<UnreadableList>& Unreadable() const { return m_unreadable; }

    // Writes the listener's entries. A save merges what another program
    // wrote meanwhile; the listener then adopts the merged entries. Fails,
    // saying why, with the previous file intact, when the file could not be
    // written.
    Result<> Save();

    // The list file's path, as the last Load gave it.
    const std::filesystem::path& Path() const { return m_file.Path(); }

    // The paths whose changes may mean another writer replaced the file:
    // the file and, for a link, the file it names, each with its folder, so
    // that a file created or renamed into place is seen. Empty before the
    // file has a path.
    std::vector<std::filesystem::path> WatchedPaths() const;

    // Something changed at one of the watched paths. When the file is no
    // longer the one last read or written here, it is read again and the
    // listener adopts the merged list; a file that is gone or cannot be
    // read (it may be half written) changes nothing, and the next save puts
    // the list back.
    void FileChanged();

private:
    // Hands entries to the listener, each matching entry keeping its id and
    // check results, unless they are the entries it holds.
    void Adopt(const std::vector<LinkRecord>& entries);

    LinkListFile& m_file;
    IListFileListener& m_listener;
    std::optional<UnreadableList> m_unreadable;
};

#pragma once

#include "core/LinkRecord.h"
#include "core/ListEntry.h"
#include "core/Result.h"
#include "storage/FileIdentity.h"

#include <tinyxml.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The list file: read once at start-up and rewritten in full after every
// change. The loaded document is kept and reused, so
// whatever else the file holds (a declaration, comments, other top-level
// nodes, the root's attributes, a byte-order mark) survives every save;
// only the entries inside the root are rebuilt. The entries are kept
// beside the document, as fields, whenever the root holds nothing else (a
// file as this program writes it, and after every SetEntries): a list of a
// million is then read and written without a document node for each.
class LinkListFile {
public:
    static LinkListFile& GetInstance();

    LinkListFile() = default;
    LinkListFile(const LinkListFile&) = delete;
    LinkListFile& operator=(const LinkListFile&) = delete;

    // Reads the user's list file in the data folder. Fails, saying why,
    // when it could not be read without error; after a parse error the
    // document keeps what was built before it.
    Result<> Load();
    // The same for a list file somewhere else.
    Result<> Load(const std::filesystem::path& path);

    // One entry per element below the root, in file order, with ids
    // counted over all of the root's child nodes. Fails when the document
    // has no root.
    Result<std::vector<LinkRecord>> Entries() const;
    // The same entries in their fields alone, for an import or export that
    // only passes them through.
    Result<std::vector<ListEntry>> EntryFields() const;
    // Replaces the entries inside the document by these, adding a root
    // after the other top-level nodes when there is none.
    void SetEntries(const std::vector<LinkRecord>& entries);
    void SetEntryFields(std::vector<ListEntry> entries);
    // Writes the document to the path of the last Load, or to the file
    // that path links to. When someone else has changed the file since it
    // was last read or written here, their changes and these are merged
    // first (see MergeEntries), so Entries() may afterwards hold more or
    // fewer entries than were set. Saves of the same list in different
    // processes take turns. Fails, saying why, with the previous file
    // intact, when it could not be written or the user made it read-only.
    Result<> Save();
    // When the last Load found a file it could not read, keeps that file
    // beside the list at once, as the first save would, and gives the
    // name it is kept under; empty when there is nothing to keep. A copy
    // an earlier start kept of the same file is named again, not made anew.
    Result<std::filesystem::path> KeepUnreadable();
    // Applied to the entries a save has merged with someone else's
    // changes, under the lock, before they are written: for a rule that
    // must hold over the merged list (an import adds no entry another
    // process has added meanwhile). mine are the entries as set here.
    using MergeRule =
        std::function<void(std::vector<LinkRecord>& merged, const std::vector<LinkRecord>& mine)>;
    void SetMergeRule(MergeRule rule) { m_mergeRule = std::move(rule); }
    // True when the last Load found no file at its path. Decided by that
    // Load's own attempt: another program may create the file a moment
    // later, and a look of its own afterwards would see it there.
    bool Missing() const { return m_missing; }

    // True when the file is no longer the one last read or written here:
    // another program (a second window, an editor, a sync tool) replaced,
    // changed or removed it.
    bool ChangedOnDisk() const;
    // Reads the file again after someone else changed it, and returns the
    // list that keeps both their changes and this program's: current are
    // the entries as they stand here, and whatever differs from what was
    // last read or written here is this program's change. Fails, saying
    // why, and keeps everything as it was, when the file is gone or cannot
    // be read (it may be half written); the next save puts the list back.
    Result<std::vector<LinkRecord>> Reload(const std::vector<LinkRecord>& current);

    // Makes a hard link; tests put one in place that fails as some file
    // systems do. Returns 0 or -1 with errno set, as link(2).
    using HardLinkFunction = int (*)(const char* from, const char* to);
    static void SetHardLinkForTesting(HardLinkFunction function);

    const std::filesystem::path& Path() const { return m_path; }
    // The file as Save writes it: the document, or, when that would not
    // read back, the root with the entries alone. Fails when the document
    // could not be printed into memory.
    Result<std::string> Print() const;

private:
    static Result<std::string> PrintDocument(const TiXmlDocument& document);
    // The document, whose root holds no nodes, with these entries in it.
    static Result<std::string> PrintWithEntries(const TiXmlDocument& document, bool byteOrderMark,
                                                const std::vector<ListEntry>& entries);
    const std::vector<ListEntry>& Base();
    // EntryFields(), or none when the document has no root.
    std::vector<ListEntry> FieldsIfAny() const;
    Result<std::filesystem::path> KeepUnreadableOriginal(const std::filesystem::path& target);
    void MergeWithDisk(const std::filesystem::path& target);
    Result<> Replace(const std::filesystem::path& target);

    std::filesystem::path m_path;
    TiXmlDocument m_document;
    // The root's entries, while it holds nothing else; its nodes are then
    // left out of the document.
    std::optional<std::vector<ListEntry>> m_entries;
    // Whether the file began with a byte-order mark, which a save writes
    // again.
    bool m_byteOrderMark = false;
    // Why the last Load failed; empty after a good load.
    std::string m_loadError;
    // Set when a file exists but could not be read: before the first save
    // replaces it, it is kept beside it so nothing of it is lost.
    bool m_keepOriginal = false;
    bool m_missing = false;
    MergeRule m_mergeRule;
    // The entries as last read from or written to the file, and which file
    // that was: what another writer's changes are told apart from. None
    // while they are the document's own, as after a load or a save: they
    // are read from it only when it is about to change or they are wanted,
    // so a program that only reads or writes the list once never holds a
    // large list twice.
    std::optional<std::vector<ListEntry>> m_base;
    FileIdentity m_identity;
};

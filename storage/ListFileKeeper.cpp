#include "storage/ListFileKeeper.h"

#include "storage/DataFolder.h"
#include "storage/EntryMerge.h"
#include "storage/ReplaceFile.h"

#include <algorithm>
#include <exception>

ListFileKeeper::ListFileKeeper(LinkListFile& file, IListFileListener& listener)
    : m_file(file), m_listener(listener) {}

std::vector<LinkRecord> ListFileKeeper::Load() {
    return Load(GetDataFolder() / kListFileName);
}

std::vector<LinkRecord> ListFileKeeper::Load(const std::filesystem::path& path) {
    // After a parse error the document keeps what was built before it; a
    // file without a list gives no entries.
    const Result<> loaded = m_file.Load(path);
    m_unreadable.reset();
    Result<std::filesystem::path> kept = m_file.KeepUnreadable();
    if (!kept || !(*kept).empty()) {
        const std::string keepError = kept.Reason();
        m_unreadable =
            UnreadableList{m_file.Path(), loaded.Reason(), std::move(kept).ValueOr({}), keepError};
    }
    Result<std::vector<LinkRecord>> entries = m_file.Entries();
    return entries ? std::move(*entries) : std::vector<LinkRecord>{};
}

Result<> ListFileKeeper::Save() {
    m_file.SetEntries(m_listener.CurrentEntries());
    if (Result<> written = m_file.Save(); !written)
        return written;
    if (Result<std::vector<LinkRecord>> saved = m_file.Entries())
        Adopt(*saved);
    return {};
}

std::vector<std::filesystem::path> ListFileKeeper::WatchedPaths() const {
    const std::filesystem::path& path = m_file.Path();
    if (path.empty())
        return {};
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& file : {path, ResolveLinks(path)}) {
        for (const std::filesystem::path& watched : {file, file.parent_path()})
            if (std::ranges::find(paths, watched) == paths.end())
                paths.push_back(watched);
    }
    return paths;
}

void ListFileKeeper::FileChanged() {
    if (m_file.Path().empty() || !m_file.ChangedOnDisk())
        return;
    if (const auto merged = m_file.Reload(m_listener.CurrentEntries()))
        Adopt(*merged);
}

void ListFileKeeper::Adopt(const std::vector<LinkRecord>& entries) {
    const std::vector<LinkRecord> current = m_listener.CurrentEntries();
    if (!SameEntries(entries, current))
        m_listener.AdoptEntries(KeepCheckResults(entries, current));
}

#include "app/ListForCommand.h"

#include "app/CommandMessage.h"

#include <filesystem>
#include <ostream>

namespace {

template <typename Entry>
bool LoadEntries(LinkListFile& file, const std::string& listPath, MissingList missing,
                 std::vector<Entry>& entries, std::ostream& err,
                 Result<std::vector<Entry>> (LinkListFile::*reader)() const) {
    const Result<> loaded = listPath.empty() ? file.Load() : file.Load(listPath);
    const std::string path = file.Path().string();
    // Whether the file was there when it was read: imports run at once may
    // create it in between.
    if (!loaded && file.Missing()) {
        entries.clear();
        if (missing == MissingList::IsEmpty)
            return true;
        CommandMessage(err) << "the list file " << path << " does not exist\n";
        return false;
    }
    if (!loaded) {
        CommandMessage(err) << "cannot read the list file " << path << ": " << loaded.Reason()
                            << '\n';
        return false;
    }
    Result<std::vector<Entry>> read = (file.*reader)();
    if (!read) {
        CommandMessage(err) << path << " holds no Tessarins list\n";
        return false;
    }
    entries = std::move(*read);
    return true;
}

} // namespace

bool LoadListForCommand(LinkListFile& file, const std::string& listPath, MissingList missing,
                        std::vector<LinkRecord>& entries, std::ostream& err) {
    return LoadEntries(file, listPath, missing, entries, err, &LinkListFile::Entries);
}

bool LoadListForCommand(LinkListFile& file, const std::string& listPath, MissingList missing,
                        std::vector<ListEntry>& entries, std::ostream& err) {
    return LoadEntries(file, listPath, missing, entries, err, &LinkListFile::EntryFields);
}

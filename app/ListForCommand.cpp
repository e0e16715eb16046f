#include "ListForCommand.h"

#include <exception>
#include <filesystem>
#include <ostream>

bool LoadListForCommand(LinkListFile& file, const std::string& listPath, MissingList missing,
                        std::vector<LinkRecord>& entries, std::ostream& err) {
    const bool loaded = listPath.empty() ? file.Load() : file.Load(listPath);
    const std::string path = file.Path().string();
    std::error_code error;
    if (!std::filesystem::exists(file.Path(), error)) {
        entries.clear();
        if (missing == MissingList::IsEmpty)
            return true;
        err << "veltrane-check: the list file " << path << " does not exist\n";
        return false;
    }
    if (!loaded) {
        err << "veltrane-check: cannot read the list file " << path << ": " << file.LoadError()
            << '\n';
        return false;
    }
    try {
        entries = file.Entries();
    } catch (const std::exception&) {
        err << "veltrane-check: " << path << " holds no Tessarins list\n";
        return false;
    }
    return true;
}

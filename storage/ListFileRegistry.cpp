#include "ListFileRegistry.h"

#include "LinkListFile.h"
#include "LinkManager.h"

bool ReadEntries(const LinkListFile& file, CLinkManager& manager) {
    const Result<std::vector<LinkRecord>> entries = file.Entries();
    if (!entries)
        return false;
    for (const LinkRecord& record : *entries)
        manager.AddLink(record);
    return true;
}

void WriteEntries(LinkListFile& file, const CLinkManager& manager) {
    // GetLinks copies under the registry's lock, so a check finishing
    // meanwhile never tears an entry.
    file.SetEntries(manager.GetLinks());
}

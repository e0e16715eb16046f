#include "ListFileRegistry.h"

#include "LinkListFile.h"
#include "LinkManager.h"

void ReadEntries(const LinkListFile& file, CLinkManager& manager) {
    for (const LinkRecord& record : file.Entries())
        manager.AddLink(record);
}

void WriteEntries(LinkListFile& file, const CLinkManager& manager) {
    // GetLinks copies under the registry's lock, so a check finishing
    // meanwhile never tears an entry.
    file.SetEntries(manager.GetLinks());
}

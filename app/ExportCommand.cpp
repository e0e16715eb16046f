#include "app/ExportCommand.h"

#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/ListForCommand.h"
#include "core/CsvEntry.h"

#include <ostream>

int RunExport(const std::string& listPath, std::ostream& out, std::ostream& err) {
    LinkListFile file;
    std::vector<ListEntry> entries;
    if (!LoadListForCommand(file, listPath, MissingList::IsAnError, entries, err))
        return kExitUsage;
    out << CsvOfEntries(entries);
    // A full disk or a closed pipe must not pass for a whole export.
    if (!out.flush()) {
        CommandMessage(err) << "cannot write the export\n";
        return kExitUsage;
    }
    return kExitOk;
}

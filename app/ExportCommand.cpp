#include "app/ExportCommand.h"

#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/ListForCommand.h"
#include "core/Csv.h"
#include "core/TextConversion.h"

#include <cstdint>
#include <ostream>

int RunExport(const std::string& listPath, std::ostream& out, std::ostream& err) {
    LinkListFile file;
    std::vector<LinkRecord> entries;
    if (!LoadListForCommand(file, listPath, MissingList::IsAnError, entries, err))
        return kExitUsage;
    out << CsvLine({"Site", "Link", "Interval", "Enabled"});
    for (const LinkRecord& entry : entries)
        out << CsvLine({SpreadsheetCell(ToUtf8(entry.siteUrl)),
                        SpreadsheetCell(ToUtf8(entry.linkUrl)),
                        std::to_string(static_cast<std::uint32_t>(entry.intervalHours)),
                        entry.enabled ? "YES" : "NO"});
    // A full disk or a closed pipe must not pass for a whole export.
    if (!out.flush()) {
        CommandMessage(err) << "cannot write the export\n";
        return kExitUsage;
    }
    return kExitOk;
}

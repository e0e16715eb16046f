#pragma once

#include "core/LinkRecord.h"
#include "core/Result.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// The list in and out of the window: a CSV file imported or exported, and
// page addresses pasted. The rules are the command's (--import, --export):
// a file or paste with any bad row adds nothing, rows the list or an
// earlier row holds are skipped, and the export is what the command writes.
// None of these touches the list; the caller adds what they give.

// What an import or a paste gives the list, and what to tell the user.
struct TransferOutcome {
    // The entries to add, in order; empty when refused.
    std::vector<LinkRecord> added;
    std::size_t skipped = 0;
    // One line per bad row and the refusal, or the counts.
    QString message;
    bool refused = false;
};

// The CSV file at path read against list. Its messages name the file's name
// and the line, as the command's do.
TransferOutcome ImportCsvFile(const QString& path, const std::vector<LinkRecord>& list);

// Pasted text, one page address a line, each to link to link.
TransferOutcome PasteAddresses(const QString& text, const QString& link,
                               const std::vector<LinkRecord>& list);

// Pages found elsewhere (a site's access logs), each to link to link.
TransferOutcome AddFoundPages(const std::vector<std::string>& pages, const std::string& link,
                              const std::vector<LinkRecord>& list);

// Writes entries as CSV to path, replacing it whole or not at all.
Result<> ExportCsvFile(const QString& path, const std::vector<LinkRecord>& entries);

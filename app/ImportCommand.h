#pragma once

#include "core/ImportPlan.h"
#include "storage/LinkListFile.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// Adds the rows of the CSV file at csvPath ("-" for standard input) to the
// user's list (or the one at listPath), creating the list file when there is
// none. Columns are found by their header name, in any case: Site and Link
// are required, Interval (hours, default 12) and Enabled (YES/NO, true/false
// or 1/0, default enabled) optional, others ignored; a leading "'" that an
// export put before a cell a spreadsheet would run is taken off. A row whose site and
// link are already in the list, or on an earlier row, is skipped. Any bad row
// fails the whole import with one message per row naming its line, and
// nothing is written. With dryRun, prints on out what would be added and
// skipped, and writes nothing. The counts go to err. Returns the exit status.
// Input larger than maxInputBytes is refused: more than any list holds. The
// file is read a row at a time; of each row only the entry it adds is kept.
// A Search Console links export takes linkingPagesLink as the link of each
// linking page (PlanImport), and is refused without it.
constexpr std::size_t kMaxImportBytes = std::size_t{1} << 30;
int RunImport(const std::string& csvPath, const std::string& listPath, bool dryRun,
              std::ostream& out, std::ostream& err, std::size_t maxInputBytes = kMaxImportBytes,
              const std::string& linkingPagesLink = {});

// The end of every import, whatever its rows came from: adds what plan
// adds to entries, the list as loaded into file, and saves it under the
// list file's lock, merged with what another import saved meanwhile (the
// first of each repeated entry kept); or with dryRun prints the plan on
// out and writes nothing. The counts go to err. The plan must have no
// errors. Returns the exit status.
int SaveImportPlan(LinkListFile& file, std::vector<ListEntry> entries, ImportPlan plan, bool dryRun,
                   std::ostream& out, std::ostream& err);
// Prints each error of a refused import as NAME:LINE: REASON and that
// nothing was imported. Returns the exit status.
int ReportImportErrors(const std::vector<CsvError>& errors, const std::string& name,
                       std::ostream& err);

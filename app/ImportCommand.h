#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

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
constexpr std::size_t kMaxImportBytes = std::size_t{1} << 30;
int RunImport(const std::string& csvPath, const std::string& listPath, bool dryRun,
              std::ostream& out, std::ostream& err, std::size_t maxInputBytes = kMaxImportBytes);

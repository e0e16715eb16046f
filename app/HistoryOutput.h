#pragma once

#include "CommandHistory.h"
#include "RecordedCheck.h"

#include <iosfwd>
#include <string>
#include <vector>

// What --changes and --history print, in the formats of the list: an
// aligned table ("text"), CSV ("csv") or JSON ("json").

// The changed entries of a list with the list's columns and the verdict
// before and when it was recorded. Nothing at all, not even a header, when
// nothing changed, so that a cron job mails only news.
void PrintChanges(std::ostream& out, const std::string& format,
                  const std::vector<VerdictChange>& changes);

// The change of a single check: its verdict and the one before, or one JSON
// object.
void PrintSingleChange(std::ostream& out, const std::string& format, const VerdictChange& change);

// Recorded checks in the order given, with their evidence.
void PrintHistory(std::ostream& out, const std::string& format,
                  const std::vector<RecordedCheck>& checks);

// What --history does: prints the checks recorded in the user's data
// folder, those of pages with the site address when it is not empty, and
// warns on err when the history cannot be read. Returns the exit status.
int ShowHistory(std::ostream& out, std::ostream& err, const std::string& format,
                const std::string& site);

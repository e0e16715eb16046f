#pragma once

#include "app/CommandHistory.h"
#include "app/OutputFormat.h"
#include "storage/RecordedCheck.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

// What --changes and --history print, in the formats of the list: an
// aligned table ("text"), CSV ("csv") or JSON ("json").

// The changed entries of a list with the list's columns and the verdict
// before and when it was recorded; with explain, the text format has the
// entry's evidence in words under each row. When nothing changed, the text
// and CSV formats print nothing at all, not even a header, so that a cron job
// mails only news, and JSON an empty array, which a reader can parse;
// "jsonl" prints one object per line, so nothing.
void PrintChanges(std::ostream& out, OutputFormat format, bool explain,
                  const std::vector<VerdictChange>& changes);

// A change of a list's entry as one JSON object: the entry's number in the
// list, its verdict, evidence and the verdict before ("previous", or null,
// with its deciding anchor), and whether only the anchor changed
// ("anchorChanged").
nlohmann::json ChangeJson(const VerdictChange& change);

// The change of a single check: its verdict and the one before (with
// explain, its evidence under it), or one JSON object.
void PrintSingleChange(std::ostream& out, OutputFormat format, bool explain,
                       const VerdictChange& change);

// Recorded checks in the order given, with their evidence.
void PrintHistory(std::ostream& out, OutputFormat format, const std::vector<RecordedCheck>& checks);

// What --history does: prints the checks recorded in the user's data
// folder, those of pages with the site address when it is not empty, and
// warns on err when the history cannot be read. Returns the exit status.
int ShowHistory(std::ostream& out, std::ostream& err, OutputFormat format, const std::string& site);

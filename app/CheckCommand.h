#pragma once

#include <iosfwd>

// True when standard error is a terminal, where the command shows progress.
bool StderrIsTerminal();

// The headless check command: parses the options, runs the checks through
// the engine and prints the verdicts. With --site it checks one page; without
// it, every entry of the user's list file (or of --list FILE) once, in list
// order, showing progress on err when showProgress is set. Checking never
// writes the list file; --import and --export move entries into and out of
// it instead (ImportCommand.h, ExportCommand.h). Unless told --no-history,
// it records every check in the history of the data folder; --changes prints
// only the entries whose verdict changed since then, and --history prints
// what was recorded. --notify, --webhook and --report tell of a run where
// nobody watches it (UnattendedOptions.h). Returns the process exit status:
// 0 when every verdict is OK, 1 when any is not, 2 for a usage error or a
// list file that is missing or cannot be read, or a webhook or report that
// failed when nothing else did. With --changes: 1 when a page that showed
// the link at its last recorded check no longer does, 0 otherwise.
int RunCheckCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    bool showProgress = StderrIsTerminal());

#pragma once

#include <iosfwd>

// The headless check command: parses the options, runs the checks through
// the engine and prints the verdicts. Returns the process exit status:
// 0 when every verdict is OK, 1 when any is not, 2 for a usage error.
int RunCheckCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

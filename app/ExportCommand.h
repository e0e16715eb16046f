#pragma once

#include <iosfwd>
#include <string>

// Prints the user's list (or the one at listPath) on out as CSV with the
// header Site,Link,Interval,Enabled, one row per entry in list order: the
// interval as the file holds it, enabled as YES or NO, so that an import of
// the output gives the same entries back. Nothing is checked and nothing
// written. Returns the exit status.
int RunExport(const std::string& listPath, std::ostream& out, std::ostream& err);

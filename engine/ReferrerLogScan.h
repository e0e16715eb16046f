#pragma once

#include "core/ReferrerFilter.h"
#include "core/ReferringPages.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What reading a site's access logs found.
struct LogReading {
    std::vector<ReferringPage> pages;
    std::size_t lines = 0;
    std::uint64_t bytes = 0;   // of the lines, line feeds included, as uncompressed
    std::size_t malformed = 0; // lines not in the combined format, too long ones among them
};

// A log and what went wrong with it.
struct LogTrouble {
    std::string log; // as given
    std::string reason;
};

// Reads each log in turn (a path, or "-" for standard input; plain or gzip)
// a line at a time and counts the requests whose referer the filter takes,
// by referring page. Lines not in the combined format are counted and
// passed over. A log that breaks off (a gzip file cut short) is read up to
// there and told to brokeOff. None, with unreadable set, when a log cannot
// be opened. Once stop (when given) is set, reading ends at the next line
// and the pages seen so far are returned.
std::optional<LogReading> ScanReferringPages(const std::vector<std::string>& logs,
                                             const CReferrerFilter& filter,
                                             const std::function<void(const LogTrouble&)>& brokeOff,
                                             LogTrouble& unreadable,
                                             const std::atomic<bool>* stop = nullptr);

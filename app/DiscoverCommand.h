#pragma once

#include "app/OutputFormat.h"
#include "core/LinkRecord.h"
#include "core/ReferrerFilter.h"
#include "core/ReferringPages.h"
#include "engine/ReferrerLogScan.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The parts of --discover that are not the check itself: reading the access
// logs into referring pages, telling the spam among the checked ones, and
// printing or adding what is left. The command's CheckCommand.cpp runs the
// check between them, with the list check's settings.

// A referring page with the entry it was checked as.
struct DiscoveredPage {
    ReferringPage seen;
    LinkRecord entry; // the page as site, the site's link, and its verdict
};

// Reads each log in turn, as ScanReferringPages does, saying on err why a
// log cannot be opened (None) or where one broke off.
std::optional<LogReading> ReadReferringPages(const std::vector<std::string>& logs,
                                             const CReferrerFilter& filter, std::ostream& err);

// Takes out the pages that look like referrer spam: seen once, and the
// check found no link to the site there (any verdict but OK and No
// Follow). Returns how many were taken out.
std::size_t DropReferrerSpam(std::vector<DiscoveredPage>& pages);

// The pages as a table (text), CSV or JSON, with their visits, first and
// last seen, verdict and the deciding anchor's text.
void PrintDiscovered(std::ostream& out, OutputFormat format,
                     const std::vector<DiscoveredPage>& pages);

// Adds the pages whose verdict is OK or No Follow to the user's list (or the
// one at listPath) with link, as an import adds its rows: duplicates
// skipped, nothing added when any is refused, saved under the list's lock.
// Returns the exit status.
int AddDiscovered(const std::vector<DiscoveredPage>& pages, const std::string& link,
                  const std::string& listPath, std::ostream& out, std::ostream& err);

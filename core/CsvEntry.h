#pragma once

#include "core/Csv.h"
#include "core/LinkRecord.h"
#include "core/ListEntry.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What makes a row of a CSV file an entry of the list: the columns its
// header names, and the rules each data row must meet to be added.

// Where each known column stands in a row; kNone when the file has none.
struct CsvColumns {
    static constexpr std::size_t kNone = SIZE_MAX;

    std::size_t site = kNone;
    std::size_t link = kNone;
    std::size_t interval = kNone;
    std::size_t enabled = kNone;
};

// The columns the header row names (Site, Link, Interval and Enabled, in any
// case and order; Site and Link are required), or why the header does not do.
Result<CsvColumns> ReadCsvHeader(const CsvRow& header);

// The column of linking pages when the header is that of Google Search
// Console's links export ("Latest links": Linking page, Last crawled, in any
// case; the older "Links" with "First discovered" or "Last crawled" too),
// which names the pages that link to the site but not the link itself.
// None for any other header, one with a Site or Link column among them.
std::optional<std::size_t> SearchConsoleLinkingPages(const CsvRow& header);

// The entry a data row stands for, or why it is bad: its site and link by
// the rule every entry's addresses follow (ReadEntryAddresses), its interval
// and enabled flag by the file's own rules. The reason leaves the value out:
// the line number finds it, and a value may hold a line break that would
// split the message.
Result<LinkRecord> ReadCsvEntry(const CsvRow& row, const CsvColumns& columns);
// The same entry in its fields alone.
Result<ListEntry> ReadCsvFields(const CsvRow& row, const CsvColumns& columns);

// The list as the export writes it: the header Site,Link,Interval,Enabled and
// one row per entry in list order, the interval as the file holds it and
// enabled as YES or NO, so that an import of it gives the same entries back.
std::string CsvOfEntries(const std::vector<LinkRecord>& entries);
std::string CsvOfEntries(const std::vector<ListEntry>& entries);

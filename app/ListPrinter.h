#pragma once

#include "IListCheckObserver.h"
#include "LinkRecord.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// An entry's verdict as one JSON object; code is the verdict's number.
nlohmann::json JsonOf(const LinkRecord& entry);

// Prints a list's verdicts as they become ready, in list order, as an
// aligned table ("text"), CSV ("csv") or one JSON array ("json"), flushing
// each row so a long list shows its results while it is still being checked.
// The table's column widths come from what is known before any check ends:
// the addresses of the list and the longest verdict text.
class CListPrinter final : public IListCheckObserver {
public:
    // progress, when not null, gets one line for each finished check.
    CListPrinter(std::ostream& out, std::ostream* progress, std::string format,
                 const std::vector<LinkRecord>& entries);

    void Begin(); // the header, or the opening of the JSON array
    void End();   // the close of the JSON array
    // Every entry printed so far had the verdict OK.
    bool AllOk() const { return m_allOk; }

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) override;
    void EntryReady(std::size_t index, const LinkRecord& entry) override;

private:
    using Row = std::vector<std::string>;
    void PrintRow(const Row& row);

    std::ostream& m_out;
    std::ostream* m_progress;
    const std::string m_format;
    const std::size_t m_total;
    std::vector<std::size_t> m_widths; // of the table's columns
    std::size_t m_printed = 0;
    bool m_allOk = true;
};

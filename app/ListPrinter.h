#pragma once

#include "app/OutputFormat.h"
#include "core/LinkRecord.h"
#include "engine/IListCheckObserver.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// An entry's verdict as one JSON object; code is the verdict's number and
// evidence what the check saw (null for an entry without evidence).
nlohmann::json JsonOf(const LinkRecord& entry);

// A deciding anchor as JSON: href, rel, text, index (from 0) and number
// (from 1); null for none.
nlohmann::json AnchorJson(const std::optional<DecidingAnchor>& anchor);

// value as one line of JSON. Every JsonOf makes its texts valid UTF-8
// itself; a string that is not, should one slip through, has its bad bytes
// replaced here instead of stopping the program.
std::string JsonText(const nlohmann::json& value);

// The entry's evidence in words, or nothing when it has none.
std::string EvidenceCell(const LinkRecord& entry);

// Prints a list's verdicts as they become ready, in list order, as an
// aligned table ("text"), CSV ("csv"), one JSON array ("json") or one JSON
// object per line ("jsonl", for tools that read a stream), flushing
// each row so a long list shows its results while it is still being checked.
// The table's column widths come from what is known before any check ends:
// the addresses of the list and the longest verdict text. With explain, the
// table has the entry's evidence in words under each row; CSV always ends
// with the columns HTTP and Evidence.
class CListPrinter final : public IListCheckObserver {
public:
    // progress, when not null, gets one line for each finished check.
    CListPrinter(std::ostream& out, std::ostream* progress, OutputFormat format, bool explain,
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
    const OutputFormat m_format;
    const bool m_explain;
    const std::size_t m_total;
    std::vector<std::size_t> m_widths; // of the table's columns
    std::size_t m_printed = 0;
    bool m_allOk = true;
};

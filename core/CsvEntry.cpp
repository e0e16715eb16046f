#include "core/CsvEntry.h"

#include "core/AsciiCase.h"
#include "core/EntryAddresses.h"
#include "core/TextConversion.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::uint64_t kMaxInterval = UINT32_MAX; // the list file writes 32 bits unsigned

// Without the quote an export puts before a cell a spreadsheet would take
// for a formula.
std::string Cell(const CsvRow& row, std::size_t column) {
    return column < row.fields.size() ? FromSpreadsheetCell(row.fields[column]) : std::string();
}

std::optional<std::int32_t> ReadInterval(const std::string& text) {
    if (text.empty())
        return LinkRecord{}.intervalHours;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kMaxInterval)
            return std::nullopt;
    }
    // Stored as the list file reads it back: the same 32 bits.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<bool> ReadEnabled(const std::string& text) {
    const std::string lower = LowerAscii(text);
    if (lower.empty() || lower == "yes" || lower == "true" || lower == "1")
        return true;
    if (lower == "no" || lower == "false" || lower == "0")
        return false;
    return std::nullopt;
}

std::string CsvHeaderLine() {
    return CsvLine({"Site", "Link", "Interval", "Enabled"});
}

std::string CsvLineOf(const ListEntry& entry) {
    return CsvLine({SpreadsheetCell(entry.site), SpreadsheetCell(entry.link),
                    std::to_string(static_cast<std::uint32_t>(entry.intervalHours)),
                    entry.enabled ? "YES" : "NO"});
}

} // namespace

Result<CsvColumns> ReadCsvHeader(const CsvRow& header) {
    const std::pair<const char*, std::size_t CsvColumns::*> known[] = {
        {"site", &CsvColumns::site},
        {"link", &CsvColumns::link},
        {"interval", &CsvColumns::interval},
        {"enabled", &CsvColumns::enabled}};
    CsvColumns columns;
    for (std::size_t i = 0; i < header.fields.size(); ++i)
        for (const auto& [name, member] : known)
            if (EqualsLowered(header.fields[i], name)) {
                if (columns.*member != CsvColumns::kNone)
                    return Failure{"the header names the column " + header.fields[i] + " twice"};
                columns.*member = i;
            }
    if (columns.site == CsvColumns::kNone)
        return Failure{"the header has no Site column"};
    if (columns.link == CsvColumns::kNone)
        return Failure{"the header has no Link column"};
    return columns;
}

std::optional<std::size_t> SearchConsoleLinkingPages(const CsvRow& header) {
    std::optional<std::size_t> linkingPage, links;
    bool dated = false;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        if (EqualsLowered(name, "site") || EqualsLowered(name, "link"))
            return std::nullopt;
        if (EqualsLowered(name, "linking page"))
            linkingPage = linkingPage ? std::optional<std::size_t>() : i;
        else if (EqualsLowered(name, "links"))
            links = i;
        else if (EqualsLowered(name, "last crawled") || EqualsLowered(name, "first discovered"))
            dated = true;
    }
    if (linkingPage)
        return linkingPage;
    return dated ? links : std::nullopt;
}

Result<LinkRecord> ReadCsvEntry(const CsvRow& row, const CsvColumns& columns) {
    Result<ListEntry> entry = ReadCsvFields(row, columns);
    if (!entry)
        return Failure{entry.Reason()};
    return RecordOf(*entry, LinkRecord{}.id);
}

Result<ListEntry> ReadCsvFields(const CsvRow& row, const CsvColumns& columns) {
    // The addresses are read as the window's Add reads them. Rows the list
    // or an earlier row holds are the plan's to skip, not refusals.
    Result<EntryAddresses, EntryRefusal> addresses =
        ReadEntryAddresses(Cell(row, columns.site), Cell(row, columns.link));
    if (!addresses)
        return Failure{addresses.Reason()};
    const std::optional<std::int32_t> interval = ReadInterval(Cell(row, columns.interval));
    if (!interval)
        return Failure{"the interval is not a whole number of hours from 0 to 4294967295"};
    const std::optional<bool> enabled = ReadEnabled(Cell(row, columns.enabled));
    if (!enabled)
        return Failure{"Enabled is not YES, NO, true, false, 1 or 0"};
    return ListEntry{std::move(addresses->site), std::move(addresses->link), *interval, *enabled};
}

std::string CsvOfEntries(const std::vector<LinkRecord>& entries) {
    std::string text = CsvHeaderLine();
    for (const LinkRecord& entry : entries)
        text += CsvLineOf(FieldsOf(entry));
    return text;
}

std::string CsvOfEntries(const std::vector<ListEntry>& entries) {
    std::string text = CsvHeaderLine();
    for (const ListEntry& entry : entries)
        text += CsvLineOf(entry);
    return text;
}

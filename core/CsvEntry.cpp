#include "core/CsvEntry.h"

#include "core/AsciiCase.h"
#include "core/SiteAddress.h"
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

bool HasControlCharacter(const std::string& text) {
    return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool IsUtf8(const std::string& text) {
    return ToUtf8(FromUtf8(text)) == text;
}

// http:// or https:// in any case, then a host, with no blank or control
// character anywhere.
bool IsWebAddress(const std::string& site) {
    std::size_t rest = 0;
    if (StartsWithLowered(site, "http://"))
        rest = 7;
    else if (StartsWithLowered(site, "https://"))
        rest = 8;
    else
        return false;
    const std::size_t hostEnd = site.find_first_of("/?#", rest);
    const bool hasHost = (hostEnd == std::string::npos ? site.size() : hostEnd) > rest;
    return hasHost && !HasControlCharacter(site) && site.find(' ') == std::string::npos;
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

Result<LinkRecord> ReadCsvEntry(const CsvRow& row, const CsvColumns& columns) {
    Result<ListEntry> entry = ReadCsvFields(row, columns);
    if (!entry)
        return Failure{entry.Reason()};
    return RecordOf(*entry, LinkRecord{}.id);
}

Result<ListEntry> ReadCsvFields(const CsvRow& row, const CsvColumns& columns) {
    // A site without a scheme is read as the window's Add reads it.
    const std::string site = WithDefaultScheme(Cell(row, columns.site));
    const std::string link = Cell(row, columns.link);
    if (site.empty())
        return Failure{"no site"};
    // An empty link would match an anchor to "/" on any page.
    if (link.empty())
        return Failure{"no link"};
    if (!IsUtf8(site) || !IsUtf8(link))
        return Failure{"the text is not UTF-8"};
    if (!IsWebAddress(site))
        return Failure{"the site is not an http or https address"};
    // The list file would not give a line break in a link back as it was.
    if (HasControlCharacter(link))
        return Failure{"the link holds a line break or another control character"};
    const std::optional<std::int32_t> interval = ReadInterval(Cell(row, columns.interval));
    if (!interval)
        return Failure{"the interval is not a whole number of hours from 0 to 4294967295"};
    const std::optional<bool> enabled = ReadEnabled(Cell(row, columns.enabled));
    if (!enabled)
        return Failure{"Enabled is not YES, NO, true, false, 1 or 0"};
    return ListEntry{site, link, *interval, *enabled};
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

#include "ImportCommand.h"

#include "Csv.h"
#include "ExitStatus.h"
#include "ListForCommand.h"
#include "SiteAddress.h"
#include "TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

namespace {

constexpr std::uint64_t kMaxInterval = UINT32_MAX; // the list file writes 32 bits unsigned
constexpr std::size_t kNone = SIZE_MAX;

// Where each known column stands in a row; kNone when the file has none.
struct Columns {
    std::size_t site = kNone;
    std::size_t link = kNone;
    std::size_t interval = kNone;
    std::size_t enabled = kNone;
};

// What the import does with one good row.
struct RowPlan {
    std::size_t line;
    LinkRecord entry;
    // 0 to add it, or the line it repeats; kNone when the list holds it.
    std::size_t sameAs;
};

// Reads to the end, or to more than maxBytes.
bool ReadAll(std::FILE* file, std::string& text, std::size_t maxBytes) {
    char buffer[64 * 1024];
    std::size_t got = 0;
    while (text.size() <= maxBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return !std::ferror(file);
}

// The bytes of the CSV file, or nothing after printing why.
std::optional<std::string> ReadInput(const std::string& csvPath, std::size_t maxBytes,
                                     std::ostream& err) {
    const bool standardInput = csvPath == "-";
    const std::string name = standardInput ? "standard input" : csvPath;
    std::FILE* file = standardInput ? stdin : std::fopen(csvPath.c_str(), "rb");
    std::string text;
    const bool read = file && ReadAll(file, text, maxBytes);
    const int error = errno;
    if (file && !standardInput)
        std::fclose(file);
    if (read && text.size() > maxBytes) {
        err << "veltrane-check: " << name << " holds more than " << maxBytes
            << " bytes, more than a list can be; nothing imported\n";
        return std::nullopt;
    }
    if (read)
        return text;
    err << "veltrane-check: cannot read " << name << ": " << std::strerror(error) << '\n';
    return std::nullopt;
}

std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// The columns named in the header row, or the reason it does not do.
std::optional<std::string> ReadHeader(const CsvRow& header, Columns& columns) {
    const std::pair<const char*, std::size_t Columns::*> known[] = {
        {"site", &Columns::site},
        {"link", &Columns::link},
        {"interval", &Columns::interval},
        {"enabled", &Columns::enabled}};
    for (std::size_t i = 0; i < header.fields.size(); ++i)
        for (const auto& [name, member] : known)
            if (Lower(header.fields[i]) == name) {
                if (columns.*member != kNone)
                    return "the header names the column " + header.fields[i] + " twice";
                columns.*member = i;
            }
    if (columns.site == kNone)
        return std::string("the header has no Site column");
    if (columns.link == kNone)
        return std::string("the header has no Link column");
    return std::nullopt;
}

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
    const std::string lower = Lower(site);
    std::size_t rest = 0;
    if (lower.starts_with("http://"))
        rest = 7;
    else if (lower.starts_with("https://"))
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
    const std::string lower = Lower(text);
    if (lower.empty() || lower == "yes" || lower == "true" || lower == "1")
        return true;
    if (lower == "no" || lower == "false" || lower == "0")
        return false;
    return std::nullopt;
}

// The entry a data row stands for, or the reason it is bad. The reason
// leaves the value out: the line number finds it, and a value may hold a
// line break that would split the message.
const char* ReadEntry(const CsvRow& row, const Columns& columns, LinkRecord& entry) {
    // A site without a scheme is read as the window's Add reads it.
    const std::string site = WithDefaultScheme(Cell(row, columns.site));
    const std::string link = Cell(row, columns.link);
    if (site.empty())
        return "no site";
    // An empty link would match an anchor to "/" on any page.
    if (link.empty())
        return "no link";
    if (!IsUtf8(site) || !IsUtf8(link))
        return "the text is not UTF-8";
    if (!IsWebAddress(site))
        return "the site is not an http or https address";
    // The list file would not give a line break in a link back as it was.
    if (HasControlCharacter(link))
        return "the link holds a line break or another control character";
    const std::optional<std::int32_t> interval = ReadInterval(Cell(row, columns.interval));
    if (!interval)
        return "the interval is not a whole number of hours from 0 to 4294967295";
    const std::optional<bool> enabled = ReadEnabled(Cell(row, columns.enabled));
    if (!enabled)
        return "Enabled is not YES, NO, true, false, 1 or 0";
    entry.siteUrl = FromUtf8(site);
    entry.linkUrl = FromUtf8(link);
    entry.intervalHours = *interval;
    entry.enabled = *enabled;
    return nullptr;
}

bool IsBlank(const CsvRow& row) {
    return std::ranges::all_of(row.fields, [](const std::string& f) { return f.empty(); });
}

// Each data row as an entry, or the errors of all bad rows in line order.
std::vector<RowPlan> PlanRows(const CsvTable& table, std::vector<CsvError>& errors) {
    errors = table.errors;
    std::vector<RowPlan> plan;
    Columns columns;
    if (table.rows.empty() || (!errors.empty() && errors.front().line < table.rows[0].line)) {
        if (errors.empty())
            errors.push_back({1, "no header row"});
        return plan;
    }
    if (const std::optional<std::string> error = ReadHeader(table.rows[0], columns)) {
        errors.push_back({table.rows[0].line, *error});
        return plan;
    }
    for (std::size_t i = 1; i < table.rows.size(); ++i) {
        const CsvRow& row = table.rows[i];
        if (IsBlank(row))
            continue;
        RowPlan planned{row.line, {}, 0};
        if (const char* error = ReadEntry(row, columns, planned.entry))
            errors.push_back({row.line, error});
        else
            plan.push_back(std::move(planned));
    }
    std::ranges::stable_sort(errors, {}, &CsvError::line);
    return plan;
}

// Marks the rows whose site and link the list or an earlier row holds.
void MarkDuplicates(const std::vector<LinkRecord>& list, std::vector<RowPlan>& plan) {
    std::map<std::pair<std::wstring, std::wstring>, std::size_t> seen;
    for (const LinkRecord& entry : list)
        seen.try_emplace({entry.siteUrl, entry.linkUrl}, kNone);
    for (RowPlan& row : plan) {
        const auto [where, added] =
            seen.try_emplace({row.entry.siteUrl, row.entry.linkUrl}, row.line);
        row.sameAs = added ? 0 : where->second;
    }
}

// Two imports at once may each add the same site and link, each checked
// against the list as it read it. Once the list is merged with the other's
// under the lock, only the first of them stays.
LinkListFile::MergeRule KeepFirstOfEachAdded(const std::vector<RowPlan>& plan) {
    std::set<std::pair<std::wstring, std::wstring>> added;
    for (const RowPlan& row : plan)
        if (row.sameAs == 0)
            added.emplace(row.entry.siteUrl, row.entry.linkUrl);
    return [added](std::vector<LinkRecord>& merged) {
        std::set<std::pair<std::wstring, std::wstring>> seen;
        std::erase_if(merged, [&](const LinkRecord& entry) {
            const std::pair key{entry.siteUrl, entry.linkUrl};
            return added.contains(key) && !seen.insert(key).second;
        });
    };
}

void PrintPlan(std::ostream& out, const std::vector<RowPlan>& plan) {
    for (const RowPlan& row : plan) {
        out << "line " << row.line << ": ";
        if (row.sameAs == 0)
            out << "add";
        else if (row.sameAs == kNone)
            out << "skip, already in the list:";
        else
            out << "skip, same as line " << row.sameAs << ":";
        out << ' ' << ToUtf8(row.entry.siteUrl) << ' ' << ToUtf8(row.entry.linkUrl) << '\n';
    }
}

int ReportErrors(const std::vector<CsvError>& errors, const std::string& csvPath,
                 std::ostream& err) {
    const std::string name = csvPath == "-" ? "standard input" : csvPath;
    for (const CsvError& error : errors)
        err << "veltrane-check: " << name << ":" << error.line << ": " << error.reason << '\n';
    err << "veltrane-check: nothing imported, the list is unchanged\n";
    return kExitUsage;
}

} // namespace

int RunImport(const std::string& csvPath, const std::string& listPath, bool dryRun,
              std::ostream& out, std::ostream& err, std::size_t maxInputBytes) {
    const std::optional<std::string> text = ReadInput(csvPath, maxInputBytes, err);
    LinkListFile file;
    std::vector<LinkRecord> entries;
    if (!text || !LoadListForCommand(file, listPath, MissingList::IsEmpty, entries, err))
        return kExitUsage;
    std::vector<CsvError> errors;
    std::vector<RowPlan> plan = PlanRows(ReadCsv(*text), errors);
    if (!errors.empty())
        return ReportErrors(errors, csvPath, err);
    MarkDuplicates(entries, plan);
    const std::size_t before = entries.size();
    for (const RowPlan& row : plan)
        if (row.sameAs == 0)
            entries.push_back(row.entry);
    const std::size_t added = entries.size() - before;
    const std::size_t skipped = plan.size() - added;
    const std::string path = file.Path().string();
    if (dryRun) {
        PrintPlan(out, plan);
        err << "veltrane-check: dry run, nothing written: " << added << " would be added, "
            << skipped << " skipped as duplicates (" << path << ")\n";
        return kExitOk;
    }
    file.SetEntries(entries);
    file.SetMergeRule(KeepFirstOfEachAdded(plan));
    if (!file.Save()) {
        err << "veltrane-check: cannot write the list file " << path << '\n';
        return kExitUsage;
    }
    err << "veltrane-check: " << added << " added, " << skipped << " skipped as duplicates ("
        << path << ")\n";
    return kExitOk;
}

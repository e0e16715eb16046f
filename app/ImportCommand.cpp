#include "app/ImportCommand.h"

#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/ListForCommand.h"
#include "core/CsvEntry.h"
#include "core/ReadAll.h"
#include "core/SystemError.h"
#include "core/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

namespace {

constexpr std::size_t kNone = SIZE_MAX;

// What the import does with one good row.
struct RowPlan {
    std::size_t line;
    LinkRecord entry;
    // 0 to add it, or the line it repeats; kNone when the list holds it.
    std::size_t sameAs;
};

// The bytes of the CSV file, or nothing after printing why.
std::optional<std::string> ReadInput(const std::string& csvPath, std::size_t maxBytes,
                                     std::ostream& err) {
    const bool standardInput = csvPath == "-";
    const std::string name = standardInput ? "standard input" : csvPath;
    std::FILE* file = standardInput ? stdin : std::fopen(csvPath.c_str(), "rb");
    if (!file) {
        CommandMessage(err) << "cannot read " << name << ": " << SystemErrorText(errno) << '\n';
        return std::nullopt;
    }
    Result<std::string> text = ReadAll(file, maxBytes);
    if (!standardInput)
        std::fclose(file);
    if (!text) {
        CommandMessage(err) << "cannot read " << name << ": " << text.Reason() << '\n';
        return std::nullopt;
    }
    if (text->size() > maxBytes) {
        CommandMessage(err) << name << " holds more than " << maxBytes
                            << " bytes, more than a list can be; nothing imported\n";
        return std::nullopt;
    }
    return std::move(*text);
}

bool IsBlank(const CsvRow& row) {
    return std::ranges::all_of(row.fields, [](const std::string& f) { return f.empty(); });
}

// Each data row as an entry, or the errors of all bad rows in line order.
std::vector<RowPlan> PlanRows(const CsvTable& table, std::vector<CsvError>& errors) {
    errors = table.errors;
    std::vector<RowPlan> plan;
    if (table.rows.empty() || (!errors.empty() && errors.front().line < table.rows[0].line)) {
        if (errors.empty())
            errors.push_back({1, "no header row"});
        return plan;
    }
    const Result<CsvColumns> columns = ReadCsvHeader(table.rows[0]);
    if (!columns) {
        errors.push_back({table.rows[0].line, columns.Reason()});
        return plan;
    }
    for (std::size_t i = 1; i < table.rows.size(); ++i) {
        const CsvRow& row = table.rows[i];
        if (IsBlank(row))
            continue;
        Result<LinkRecord> entry = ReadCsvEntry(row, *columns);
        if (entry)
            plan.push_back({row.line, std::move(*entry), 0});
        else
            errors.push_back({row.line, entry.Reason()});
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
        CommandMessage(err) << name << ":" << error.line << ": " << error.reason << '\n';
    CommandMessage(err) << "nothing imported, the list is unchanged\n";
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
        CommandMessage(err) << "dry run, nothing written: " << added << " would be added, "
                            << skipped << " skipped as duplicates (" << path << ")\n";
        return kExitOk;
    }
    file.SetEntries(entries);
    file.SetMergeRule(KeepFirstOfEachAdded(plan));
    if (const Result<> saved = file.Save(); !saved) {
        CommandMessage(err) << "cannot write the list file " << path << ": " << saved.Reason()
                            << '\n';
        return kExitUsage;
    }
    CommandMessage(err) << added << " added, " << skipped << " skipped as duplicates (" << path
                        << ")\n";
    return kExitOk;
}

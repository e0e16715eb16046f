#include "core/ImportPlan.h"

#include "core/CsvEntry.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace {

bool IsBlank(const CsvRow& row) {
    return std::ranges::all_of(row.fields, [](const std::string& f) { return f.empty(); });
}

// Each data row as an entry, or the errors of all bad rows in line order.
void PlanRows(const CsvTable& table, ImportPlan& plan) {
    plan.errors = table.errors;
    if (table.rows.empty() ||
        (!plan.errors.empty() && plan.errors.front().line < table.rows[0].line)) {
        if (plan.errors.empty())
            plan.errors.push_back({1, "no header row"});
        return;
    }
    const Result<CsvColumns> columns = ReadCsvHeader(table.rows[0]);
    if (!columns) {
        plan.errors.push_back({table.rows[0].line, columns.Reason()});
        return;
    }
    for (std::size_t i = 1; i < table.rows.size(); ++i) {
        const CsvRow& row = table.rows[i];
        if (IsBlank(row))
            continue;
        Result<LinkRecord> entry = ReadCsvEntry(row, *columns);
        if (entry)
            plan.rows.push_back({row.line, std::move(*entry), 0});
        else
            plan.errors.push_back({row.line, entry.Reason()});
    }
    std::ranges::stable_sort(plan.errors, {}, &CsvError::line);
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\v\f";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

} // namespace

std::vector<LinkRecord> ImportPlan::Added() const {
    std::vector<LinkRecord> added;
    for (const ImportRow& row : rows)
        if (row.sameAs == 0)
            added.push_back(row.entry);
    return added;
}

std::size_t ImportPlan::SkippedCount() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(rows, [](const ImportRow& row) { return row.sameAs != 0; }));
}

ImportPlan PlanImport(std::string_view text, const std::vector<LinkRecord>& list) {
    ImportPlan plan;
    PlanRows(ReadCsv(text), plan);
    if (plan.errors.empty())
        MarkDuplicates(list, plan.rows);
    return plan;
}

void MarkDuplicates(const std::vector<LinkRecord>& list, std::vector<ImportRow>& rows) {
    std::map<std::pair<std::wstring, std::wstring>, std::size_t> seen;
    for (const LinkRecord& entry : list)
        seen.try_emplace({entry.siteUrl, entry.linkUrl}, ImportRow::kInList);
    for (ImportRow& row : rows) {
        const auto [where, added] =
            seen.try_emplace({row.entry.siteUrl, row.entry.linkUrl}, row.line);
        row.sameAs = added ? 0 : where->second;
    }
}

ImportPlan PlanPaste(std::string_view text, const std::string& link,
                     const std::vector<LinkRecord>& list) {
    // Columns of a two-field row: the address, then the link.
    CsvColumns columns;
    columns.site = 0;
    columns.link = 1;
    ImportPlan plan;
    std::size_t line = 0;
    for (std::size_t start = 0; start <= text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view address = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (address.empty())
            continue;
        const CsvRow row{line + 1, {std::string(address), link}};
        Result<LinkRecord> entry = ReadCsvEntry(row, columns);
        if (entry)
            plan.rows.push_back({row.line, std::move(*entry), 0});
        else
            plan.errors.push_back({row.line, entry.Reason()});
    }
    if (plan.errors.empty())
        MarkDuplicates(list, plan.rows);
    return plan;
}

#include "core/ImportPlan.h"

#include "core/CsvEntry.h"
#include "core/CsvReader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

namespace {

bool IsBlank(const CsvRow& row) {
    return std::ranges::all_of(row.fields, [](const std::string& f) { return f.empty(); });
}

// Each data row as an entry, or the errors of all bad rows in line order.
// The rows are read one at a time, so no table of a million rows is held
// beside the entries they become. Rows that do not read before the header
// leave the header unread; a bad header leaves the rows unread.
void PlanRows(std::string_view text, const std::string& linkingPagesLink, ImportPlan& plan) {
    CsvReader reader(CsvReader::FromText(text));
    enum class Stage { kHeader, kRows, kSyntaxOnly } stage = Stage::kHeader;
    std::optional<CsvColumns> columns;
    // The column of linking pages of a Search Console export.
    std::optional<std::size_t> linkingPages;
    constexpr CsvColumns kPageAndLink = {.site = 0, .link = 1};
    while (auto next = reader.Next()) {
        if (CsvError* error = std::get_if<CsvError>(&*next)) {
            plan.errors.push_back(std::move(*error));
            if (stage == Stage::kHeader)
                stage = Stage::kSyntaxOnly;
            continue;
        }
        const CsvRow& row = std::get<CsvRow>(*next);
        if (stage == Stage::kHeader) {
            linkingPages = SearchConsoleLinkingPages(row);
            if (linkingPages && linkingPagesLink.empty()) {
                plan.errors.push_back({row.line, "a Search Console links export names the "
                                                 "linking pages only: give the site they link to"});
                stage = Stage::kSyntaxOnly;
                continue;
            }
            if (linkingPages) {
                stage = Stage::kRows;
                continue;
            }
            const Result<CsvColumns> header = ReadCsvHeader(row);
            if (header) {
                columns = *header;
                stage = Stage::kRows;
            } else {
                plan.errors.push_back({row.line, header.Reason()});
                stage = Stage::kSyntaxOnly;
            }
        } else if (stage == Stage::kRows && !IsBlank(row)) {
            Result<ListEntry> entry =
                linkingPages
                    ? ReadCsvFields({row.line,
                                     {*linkingPages < row.fields.size() ? row.fields[*linkingPages]
                                                                        : std::string(),
                                      linkingPagesLink}},
                                    kPageAndLink)
                    : ReadCsvFields(row, *columns);
            if (!entry)
                plan.errors.push_back({row.line, entry.Reason()});
            else if (plan.errors.empty()) // nothing is imported after a bad row
                plan.rows.push_back({row.line, std::move(*entry), 0});
        }
    }
    if (stage == Stage::kHeader && plan.errors.empty())
        plan.errors.push_back({1, "no header row"});
    if (!plan.errors.empty())
        plan.rows.clear();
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
            added.push_back(RecordOf(row.entry, LinkRecord{}.id));
    return added;
}

std::vector<ListEntry> ImportPlan::AddedFields() && {
    std::vector<ListEntry> added;
    added.reserve(rows.size() - SkippedCount());
    for (ImportRow& row : rows)
        if (row.sameAs == 0)
            added.push_back(std::move(row.entry));
    rows = {};
    return added;
}

std::size_t ImportPlan::SkippedCount() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(rows, [](const ImportRow& row) { return row.sameAs != 0; }));
}

ImportPlan PlanImport(std::string_view text, const std::vector<LinkRecord>& list,
                      const std::string& linkingPagesLink) {
    ImportPlan plan;
    PlanRows(text, linkingPagesLink, plan);
    if (plan.errors.empty())
        MarkDuplicates(list, plan.rows);
    return plan;
}

ImportPlan PlanImport(std::string_view text, const std::vector<ListEntry>& list,
                      const std::string& linkingPagesLink) {
    ImportPlan plan;
    PlanRows(text, linkingPagesLink, plan);
    if (plan.errors.empty())
        MarkDuplicates(list, plan.rows);
    return plan;
}

std::size_t EntryKeyHash::operator()(const EntryKey& key) const {
    const std::hash<std::wstring_view> hash;
    return hash(key.first) * 31 + hash(key.second);
}

std::size_t EntryKeyHash::operator()(const FieldsKey& key) const {
    const std::hash<std::string_view> hash;
    return hash(key.first) * 31 + hash(key.second);
}

void MarkDuplicates(const std::vector<LinkRecord>& list, std::vector<ImportRow>& rows) {
    MarkDuplicates(FieldsOf(list), rows);
}

void MarkDuplicates(const std::vector<ListEntry>& list, std::vector<ImportRow>& rows) {
    std::unordered_map<FieldsKey, std::size_t, EntryKeyHash> seen(list.size() + rows.size());
    for (const ListEntry& entry : list)
        seen.try_emplace(KeyOf(entry), ImportRow::kInList);
    for (ImportRow& row : rows) {
        const auto [where, added] = seen.try_emplace(KeyOf(row.entry), row.line);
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
        Result<ListEntry> entry = ReadCsvFields(row, columns);
        if (entry)
            plan.rows.push_back({row.line, std::move(*entry), 0});
        else
            plan.errors.push_back({row.line, entry.Reason()});
    }
    if (plan.errors.empty())
        MarkDuplicates(list, plan.rows);
    return plan;
}

ImportPlan PlanPages(const std::vector<std::string>& pages, const std::string& link,
                     const std::vector<ListEntry>& list) {
    const CsvColumns columns = {.site = 0, .link = 1};
    ImportPlan plan;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const CsvRow row{i + 1, {pages[i], link}};
        Result<ListEntry> entry = ReadCsvFields(row, columns);
        if (entry)
            plan.rows.push_back({row.line, std::move(*entry), 0});
        else
            plan.errors.push_back({row.line, entry.Reason()});
    }
    if (plan.errors.empty())
        MarkDuplicates(list, plan.rows);
    else
        plan.rows.clear();
    return plan;
}

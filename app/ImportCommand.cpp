#include "app/ImportCommand.h"

#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/ListForCommand.h"
#include "core/ImportPlan.h"
#include "core/ReadAll.h"
#include "core/SystemError.h"
#include "core/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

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

// Two imports at once may each add the same site and link, each checked
// against the list as it read it. Once the list is merged with the other's
// under the lock, only the first of them stays. The added entries are those
// behind the list's own in the entries set here.
LinkListFile::MergeRule KeepFirstOfEachAdded(std::size_t listSize) {
    return [listSize](std::vector<LinkRecord>& merged, const std::vector<LinkRecord>& entries) {
        std::unordered_set<EntryKey, EntryKeyHash> added;
        for (std::size_t place = listSize; place < entries.size(); ++place)
            added.insert(KeyOf(entries[place]));
        std::unordered_set<EntryKey, EntryKeyHash> seen;
        std::vector<bool> repeated(merged.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            const EntryKey key = KeyOf(merged[i]);
            repeated[i] = added.contains(key) && !seen.insert(key).second;
        }
        std::size_t i = 0;
        std::erase_if(merged, [&](const LinkRecord&) { return repeated[i++]; });
    };
}

void PrintPlan(std::ostream& out, const std::vector<ImportRow>& plan) {
    for (const ImportRow& row : plan) {
        out << "line " << row.line << ": ";
        if (row.sameAs == 0)
            out << "add";
        else if (row.sameAs == ImportRow::kInList)
            out << "skip, already in the list:";
        else
            out << "skip, same as line " << row.sameAs << ":";
        out << ' ' << row.entry.site << ' ' << row.entry.link << '\n';
    }
}

} // namespace

int ReportImportErrors(const std::vector<CsvError>& errors, const std::string& name,
                       std::ostream& err) {
    for (const CsvError& error : errors)
        CommandMessage(err) << name << ":" << error.line << ": " << error.reason << '\n';
    CommandMessage(err) << "nothing imported, the list is unchanged\n";
    return kExitUsage;
}

int SaveImportPlan(LinkListFile& file, std::vector<ListEntry> entries, ImportPlan plan, bool dryRun,
                   std::ostream& out, std::ostream& err) {
    const std::size_t skipped = plan.SkippedCount();
    const std::size_t added = plan.rows.size() - skipped;
    const std::string path = file.Path().string();
    if (dryRun) {
        PrintPlan(out, plan.rows);
        CommandMessage(err) << "dry run, nothing written: " << added << " would be added, "
                            << skipped << " skipped as duplicates (" << path << ")\n";
        return kExitOk;
    }
    const std::size_t listSize = entries.size();
    {
        std::vector<ListEntry> toAdd = std::move(plan).AddedFields();
        entries.reserve(listSize + toAdd.size());
        entries.insert(entries.end(), std::make_move_iterator(toAdd.begin()),
                       std::make_move_iterator(toAdd.end()));
    }
    file.SetEntryFields(std::move(entries));
    file.SetMergeRule(KeepFirstOfEachAdded(listSize));
    if (const Result<> saved = file.Save(); !saved) {
        CommandMessage(err) << "cannot write the list file " << path << ": " << saved.Reason()
                            << '\n';
        return kExitUsage;
    }
    CommandMessage(err) << added << " added, " << skipped << " skipped as duplicates (" << path
                        << ")\n";
    return kExitOk;
}

int RunImport(const std::string& csvPath, const std::string& listPath, bool dryRun,
              std::ostream& out, std::ostream& err, std::size_t maxInputBytes,
              const std::string& linkingPagesLink) {
    std::optional<std::string> text = ReadInput(csvPath, maxInputBytes, err);
    LinkListFile file;
    std::vector<ListEntry> entries;
    if (!text || !LoadListForCommand(file, listPath, MissingList::IsEmpty, entries, err))
        return kExitUsage;
    ImportPlan plan = PlanImport(*text, entries, linkingPagesLink);
    text.reset(); // the plan holds copies of its rows: a large file is not kept for the save
    if (!plan.errors.empty())
        return ReportImportErrors(plan.errors, csvPath == "-" ? "standard input" : csvPath, err);
    return SaveImportPlan(file, std::move(entries), std::move(plan), dryRun, out, err);
}

#include "app/ImportCommand.h"

#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/ListForCommand.h"
#include "core/CsvEntry.h"
#include "core/CsvReader.h"
#include "core/SystemError.h"
#include "core/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr std::size_t kNone = SIZE_MAX;

// What the import does with one good row: the entry it stands for, by its
// place in the list, and 0 to add it, or the line it repeats, or kNone when
// the list held it.
struct RowPlan {
    std::size_t line;
    std::size_t entry;
    std::size_t sameAs;
};

using EntryKey = std::pair<std::wstring_view, std::wstring_view>;

EntryKey KeyOf(const LinkRecord& entry) {
    return {entry.siteUrl, entry.linkUrl};
}

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const {
        const std::hash<std::wstring_view> hash;
        return hash(key.first) * 31 + hash(key.second);
    }
};

// The CSV file, read as the rows are wanted. Reading stops once more than
// the bound has come in: standard input may never end.
class ImportInput {
public:
    ImportInput(const std::string& csvPath, std::size_t maxBytes)
        : m_standardInput(csvPath == "-"), m_name(m_standardInput ? "standard input" : csvPath),
          m_maxBytes(maxBytes), m_file(m_standardInput ? stdin : std::fopen(csvPath.c_str(), "rb")),
          m_openError(errno) {}
    ~ImportInput() {
        if (m_file && !m_standardInput)
            std::fclose(m_file);
    }
    ImportInput(const ImportInput&) = delete;
    ImportInput& operator=(const ImportInput&) = delete;

    // False after printing why the file cannot be read.
    bool Opened(std::ostream& err) const {
        if (!m_file)
            CommandMessage(err) << "cannot read " << m_name << ": " << SystemErrorText(m_openError)
                                << '\n';
        return m_file != nullptr;
    }

    CsvReader::Source Source() {
        return [this](std::string& buffer, std::size_t most) { return Read(buffer, most); };
    }

    // After the last row: false after printing why not all of the file was
    // read.
    bool ReadWhole(std::ostream& err) const {
        if (m_readError != 0)
            CommandMessage(err) << "cannot read " << m_name << ": " << SystemErrorText(m_readError)
                                << '\n';
        else if (m_read > m_maxBytes)
            CommandMessage(err) << m_name << " holds more than " << m_maxBytes
                                << " bytes, more than a list can be; nothing imported\n";
        return m_readError == 0 && m_read <= m_maxBytes;
    }

    const std::string& Name() const { return m_name; }

private:
    std::size_t Read(std::string& buffer, std::size_t most) {
        if (m_read > m_maxBytes)
            return 0;
        const std::size_t held = buffer.size();
        buffer.resize(held + most);
        const std::size_t got = std::fread(buffer.data() + held, 1, most, m_file);
        buffer.resize(held + got);
        if (got == 0 && std::ferror(m_file))
            m_readError = errno;
        m_read += got;
        return got;
    }

    bool m_standardInput;
    std::string m_name;
    std::size_t m_maxBytes;
    std::FILE* m_file;
    int m_openError;
    int m_readError = 0;
    std::size_t m_read = 0;
};

// The list's entries and the rows of the file that add to them. A row is
// looked up among the entries before it by their place in the list, so no
// second copy of a million addresses is made to find repeats.
class ImportPlan {
public:
    explicit ImportPlan(std::vector<LinkRecord>& entries)
        : m_entries(entries), m_listSize(entries.size()),
          m_index(entries.size(), PlaceHash{&entries}, SamePlace{&entries}) {
        for (std::size_t place = 0; place < m_listSize; ++place)
            m_index.insert(place);
    }

    void Add(std::size_t line, LinkRecord entry) {
        m_entries.push_back(std::move(entry));
        const auto [where, added] = m_index.insert(m_entries.size() - 1);
        if (added) {
            m_rows.push_back({line, *where, 0});
            m_addedLines.push_back(line);
            return;
        }
        m_entries.pop_back();
        const std::size_t same = *where;
        m_rows.push_back({line, same, same < m_listSize ? kNone : m_addedLines[same - m_listSize]});
    }

    const std::vector<RowPlan>& Rows() const { return m_rows; }
    std::size_t Added() const { return m_addedLines.size(); }
    std::size_t Skipped() const { return m_rows.size() - Added(); }
    std::size_t ListSize() const { return m_listSize; }

private:
    struct PlaceHash {
        const std::vector<LinkRecord>* entries;
        std::size_t operator()(std::size_t place) const {
            return EntryKeyHash()(KeyOf((*entries)[place]));
        }
    };
    struct SamePlace {
        const std::vector<LinkRecord>* entries;
        bool operator()(std::size_t a, std::size_t b) const {
            return KeyOf((*entries)[a]) == KeyOf((*entries)[b]);
        }
    };

    std::vector<LinkRecord>& m_entries;
    std::size_t m_listSize;
    std::unordered_set<std::size_t, PlaceHash, SamePlace> m_index;
    std::vector<RowPlan> m_rows;
    // The line of each row that added an entry, in the order added.
    std::vector<std::size_t> m_addedLines;
};

bool IsBlank(const CsvRow& row) {
    return std::ranges::all_of(row.fields, [](const std::string& f) { return f.empty(); });
}

// Reads every row into the plan, or, once one is bad, the errors of all bad
// rows in line order. Rows that do not read before the header leave the
// header unread; a bad header leaves the rows unread.
void ReadRows(CsvReader& reader, ImportPlan& plan, std::vector<CsvError>& errors) {
    enum class Stage { kHeader, kRows, kSyntaxOnly } stage = Stage::kHeader;
    std::optional<CsvColumns> columns;
    while (auto next = reader.Next()) {
        if (CsvError* error = std::get_if<CsvError>(&*next)) {
            errors.push_back(std::move(*error));
            if (stage == Stage::kHeader)
                stage = Stage::kSyntaxOnly;
            continue;
        }
        CsvRow& row = std::get<CsvRow>(*next);
        if (stage == Stage::kHeader) {
            const Result<CsvColumns> header = ReadCsvHeader(row);
            if (header) {
                columns = *header;
                stage = Stage::kRows;
            } else {
                errors.push_back({row.line, header.Reason()});
                stage = Stage::kSyntaxOnly;
            }
        } else if (stage == Stage::kRows && !IsBlank(row)) {
            Result<LinkRecord> entry = ReadCsvEntry(row, *columns);
            if (!entry)
                errors.push_back({row.line, entry.Reason()});
            else if (errors.empty()) // nothing is imported after a bad row
                plan.Add(row.line, std::move(*entry));
        }
    }
    if (stage == Stage::kHeader)
        errors.push_back({1, "no header row"});
}

// Two imports at once may each add the same site and link, each checked
// against the list as it read it. Once the list is merged with the other's
// under the lock, only the first of them stays. The added entries are those
// behind the list's own in entries, which outlives the save.
LinkListFile::MergeRule KeepFirstOfEachAdded(const std::vector<LinkRecord>& entries,
                                             std::size_t listSize) {
    return [&entries, listSize](std::vector<LinkRecord>& merged) {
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

void PrintPlan(std::ostream& out, const ImportPlan& plan, const std::vector<LinkRecord>& entries) {
    for (const RowPlan& row : plan.Rows()) {
        out << "line " << row.line << ": ";
        if (row.sameAs == 0)
            out << "add";
        else if (row.sameAs == kNone)
            out << "skip, already in the list:";
        else
            out << "skip, same as line " << row.sameAs << ":";
        const LinkRecord& entry = entries[row.entry];
        out << ' ' << ToUtf8(entry.siteUrl) << ' ' << ToUtf8(entry.linkUrl) << '\n';
    }
}

int ReportErrors(const std::vector<CsvError>& errors, const std::string& name, std::ostream& err) {
    for (const CsvError& error : errors)
        CommandMessage(err) << name << ":" << error.line << ": " << error.reason << '\n';
    CommandMessage(err) << "nothing imported, the list is unchanged\n";
    return kExitUsage;
}

} // namespace

int RunImport(const std::string& csvPath, const std::string& listPath, bool dryRun,
              std::ostream& out, std::ostream& err, std::size_t maxInputBytes) {
    ImportInput input(csvPath, maxInputBytes);
    LinkListFile file;
    std::vector<LinkRecord> entries;
    if (!input.Opened(err) ||
        !LoadListForCommand(file, listPath, MissingList::IsEmpty, entries, err))
        return kExitUsage;
    ImportPlan plan(entries);
    std::vector<CsvError> errors;
    CsvReader reader(input.Source());
    ReadRows(reader, plan, errors);
    if (!input.ReadWhole(err))
        return kExitUsage;
    if (!errors.empty())
        return ReportErrors(errors, input.Name(), err);
    const std::string path = file.Path().string();
    if (dryRun) {
        PrintPlan(out, plan, entries);
        CommandMessage(err) << "dry run, nothing written: " << plan.Added() << " would be added, "
                            << plan.Skipped() << " skipped as duplicates (" << path << ")\n";
        return kExitOk;
    }
    file.SetEntries(entries);
    file.SetMergeRule(KeepFirstOfEachAdded(entries, plan.ListSize()));
    if (const Result<> saved = file.Save(); !saved) {
        CommandMessage(err) << "cannot write the list file " << path << ": " << saved.Reason()
                            << '\n';
        return kExitUsage;
    }
    CommandMessage(err) << plan.Added() << " added, " << plan.Skipped()
                        << " skipped as duplicates (" << path << ")\n";
    return kExitOk;
}

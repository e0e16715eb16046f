#pragma once

#include "core/Csv.h"
#include "core/LinkRecord.h"
#include "core/ListEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An entry's site and link, which an import keeps once: views into the
// entry itself, so a list of a million is not copied to find its repeats.
using EntryKey = std::pair<std::wstring_view, std::wstring_view>;

// The same for an entry in its fields alone.
using FieldsKey = std::pair<std::string_view, std::string_view>;

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const;
    std::size_t operator()(const FieldsKey& key) const;
};

inline EntryKey KeyOf(const LinkRecord& entry) {
    return {entry.siteUrl, entry.linkUrl};
}

inline FieldsKey KeyOf(const ListEntry& entry) {
    return {entry.site, entry.link};
}

// What an import of CSV text into a list would do, row by row: the command's
// --import and the window's File > Import go by the same plan, so a file adds
// the same entries and is refused for the same reasons in both.

struct ImportRow {
    // sameAs when the list already holds the row's site and link.
    static constexpr std::size_t kInList = SIZE_MAX;

    std::size_t line = 0;
    ListEntry entry;
    // 0 to add it, the line of an earlier row with the same site and link,
    // or kInList.
    std::size_t sameAs = 0;
};

struct ImportPlan {
    // Each good data row, in file order.
    std::vector<ImportRow> rows;
    // One error per bad row (or the missing header), in line order. Any
    // error refuses the whole file.
    std::vector<CsvError> errors;

    // The entries the import adds, in file order.
    std::vector<LinkRecord> Added() const;
    // The same in their fields alone, moved out of a plan no longer needed.
    std::vector<ListEntry> AddedFields() &&;
    std::size_t SkippedCount() const;
};

// The plan for text read against list: every data row made an entry by the
// CSV entry rules, blank rows passed over, and rows whose site and link the
// list or an earlier row holds marked as duplicates. A Search Console links
// export (SearchConsoleLinkingPages) has each linking page made an entry
// with linkingPagesLink as its link, by the same rules, its dates left out;
// without linkingPagesLink it is refused on its header line.
ImportPlan PlanImport(std::string_view text, const std::vector<LinkRecord>& list,
                      const std::string& linkingPagesLink = {});
ImportPlan PlanImport(std::string_view text, const std::vector<ListEntry>& list,
                      const std::string& linkingPagesLink = {});

// The plan for pages found elsewhere (a site's access logs), each with link,
// read by the same rules as a CSV row. Rows are numbered from 1 in the
// order of pages.
ImportPlan PlanPages(const std::vector<std::string>& pages, const std::string& link,
                     const std::vector<ListEntry>& list);

// The plan for pasted text: each non-blank line a page's address, with link
// for all of them, read by the same rules as a CSV row (a line holding
// only "blog.example/post" gets "http://"). Lines are counted from 1.
ImportPlan PlanPaste(std::string_view text, const std::string& link,
                     const std::vector<LinkRecord>& list);

// Marks the rows whose site and link list or an earlier row holds; for
// entries that come from elsewhere than a CSV file (pasted addresses).
void MarkDuplicates(const std::vector<LinkRecord>& list, std::vector<ImportRow>& rows);
void MarkDuplicates(const std::vector<ListEntry>& list, std::vector<ImportRow>& rows);

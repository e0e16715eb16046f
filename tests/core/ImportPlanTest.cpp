// Pasted page addresses as a plan: which lines become entries, with which
// line numbers, and which are duplicates of the list or of an earlier line.
#include "core/ImportPlan.h"
#include "core/TextConversion.h"

#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct PastedRow {
    std::size_t line;
    std::wstring site;
    std::size_t sameAs;

    bool operator==(const PastedRow&) const = default;
};

void PrintTo(const PastedRow& row, std::ostream* out) {
    *out << "line " << row.line << " sameAs " << row.sameAs;
}

struct PasteCase {
    const char* name;
    const char* text;
    std::vector<PastedRow> rows;
    std::vector<CsvError> errors;
};

void PrintTo(const PasteCase& row, std::ostream* out) {
    *out << row.name;
}

class PlanPasteTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PlanPasteTest, ReadsOneAddressALine) {
    const std::vector<LinkRecord> list = {
        TestEntry({.site = L"http://listed.example/", .link = L"mysite.example"})};
    const ImportPlan plan = PlanPaste(GetParam().text, "mysite.example", list);
    std::vector<PastedRow> rows;
    for (const ImportRow& row : plan.rows) {
        rows.push_back({row.line, FromUtf8(row.entry.site), row.sameAs});
        EXPECT_EQ(row.entry.link, "mysite.example");
    }
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(plan.errors, GetParam().errors);
}

constexpr std::size_t kInList = ImportRow::kInList;

INSTANTIATE_TEST_SUITE_P(
    Texts, PlanPasteTest,
    testing::Values(PasteCase{"last_line_without_newline",
                              "http://a.example/\nhttp://b.example/",
                              {{1, L"http://a.example/", 0}, {2, L"http://b.example/", 0}},
                              {}},
                    PasteCase{"crlf_blank_lines_and_blanks_around",
                              "\r\n  http://a.example/ \r\n\t\r\nhttps://b.example/x\r\n",
                              {{2, L"http://a.example/", 0}, {4, L"https://b.example/x", 0}},
                              {}},
                    PasteCase{"address_without_scheme",
                              "blog.example/post\n",
                              {{1, L"http://blog.example/post", 0}},
                              {}},
                    PasteCase{"repeated_and_listed_addresses",
                              "http://a.example/\nhttp://listed.example/\nhttp://a.example/\n",
                              {{1, L"http://a.example/", 0},
                               {2, L"http://listed.example/", kInList},
                               {3, L"http://a.example/", 1}},
                              {}},
                    PasteCase{"bad_lines_named_by_number",
                              "http://a.example/\nftp://b.example/\n\nx y\n",
                              {{1, L"http://a.example/", 0}},
                              {{2, "the site is not an http or https address"},
                               {4, "the site is not an http or https address"}}},
                    PasteCase{"only_blank_lines", "\n \n\r\n", {}, {}}),
    [](const testing::TestParamInfo<PasteCase>& row) { return std::string(row.param.name); });

// Google Search Console's links export names the linking pages only: each
// becomes an entry with the site's link, its dates left out.
struct ConsoleCase {
    const char* name;
    std::string text;
    std::string link;
    std::vector<PastedRow> rows;
    std::vector<CsvError> errors;
};

void PrintTo(const ConsoleCase& row, std::ostream* out) {
    *out << row.name;
}

class SearchConsoleExportTest : public testing::TestWithParam<ConsoleCase> {};

TEST_P(SearchConsoleExportTest, ImportsTheLinkingPages) {
    const std::vector<ListEntry> list = {{"http://listed.example/", "mysite.example/*", 12, true}};
    const ImportPlan plan = PlanImport(GetParam().text, list, GetParam().link);
    std::vector<PastedRow> rows;
    for (const ImportRow& row : plan.rows) {
        rows.push_back({row.line, FromUtf8(row.entry.site), row.sameAs});
        EXPECT_EQ(row.entry.link, GetParam().link);
        EXPECT_EQ(row.entry.intervalHours, 12);
        EXPECT_TRUE(row.entry.enabled);
    }
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(plan.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, SearchConsoleExportTest,
    testing::Values(
        ConsoleCase{"latest_links",
                    "Linking page,Last crawled\n"
                    "https://a.example/post,2026-12-30\n"
                    "http://listed.example/,2026-12-01\n"
                    "https://a.example/post,2026-11-02\n",
                    "mysite.example/*",
                    {{2, L"https://a.example/post", 0},
                     {3, L"http://listed.example/", kInList},
                     {4, L"https://a.example/post", 2}},
                    {}},
        ConsoleCase{"byte_order_mark_crlf_and_any_case",
                    "\xEF\xBB\xBFLINKING PAGE,last crawled\r\nhttps://a.example/\r\n\r\n",
                    "mysite.example/*",
                    {{2, L"https://a.example/", 0}},
                    {}},
        ConsoleCase{"date_column_first",
                    "Last crawled,Linking page\n2026-12-30,https://a.example/\n",
                    "mysite.example/blog/",
                    {{2, L"https://a.example/", 0}},
                    {}},
        ConsoleCase{"older_links_and_first_discovered",
                    "Links,First discovered\nhttps://a.example/,\"Dec 3, 2026\"\n",
                    "mysite.example/*",
                    {{2, L"https://a.example/", 0}},
                    {}},
        ConsoleCase{"page_without_scheme_gets_http",
                    "Linking page,Last crawled\nb.example/page,2026-12-30\n",
                    "mysite.example/*",
                    {{2, L"http://b.example/page", 0}},
                    {}},
        ConsoleCase{"bad_page_refuses_the_file",
                    "Linking page,Last crawled\nhttps://a.example/,x\nftp://b.example/,x\n",
                    "mysite.example/*",
                    {},
                    {{3, "the site is not an http or https address"}}},
        ConsoleCase{"without_the_site_it_is_refused",
                    "Linking page,Last crawled\nhttps://a.example/,2026-12-30\n",
                    "",
                    {},
                    {{1, "a Search Console links export names the linking pages only: give "
                         "the site they link to"}}}),
    [](const testing::TestParamInfo<ConsoleCase>& row) { return std::string(row.param.name); });

// A list's own header wins: a Site and a Link column make an ordinary
// import, whatever else the header names.
TEST(SearchConsoleExport, AnOrdinaryImportKeepsItsOwnLinks) {
    const ImportPlan plan =
        PlanImport("Site,Link,Linking page\nhttps://a.example/,other.example,x\n",
                   std::vector<ListEntry>{}, "mysite.example/*");
    ASSERT_EQ(plan.rows.size(), 1u);
    EXPECT_EQ(plan.rows[0].entry.link, "other.example");
}

TEST(PlanPages, NumbersPagesFromOneAndSkipsTheListed) {
    const std::vector<ListEntry> list = {{"https://b.example/", "mysite.example/*", 12, true}};
    const ImportPlan plan =
        PlanPages({"https://a.example/", "https://b.example/", "https://a.example/"},
                  "mysite.example/*", list);
    ASSERT_TRUE(plan.errors.empty());
    std::vector<PastedRow> rows;
    for (const ImportRow& row : plan.rows)
        rows.push_back({row.line, FromUtf8(row.entry.site), row.sameAs});
    const std::vector<PastedRow> expected = {{1, L"https://a.example/", 0},
                                             {2, L"https://b.example/", kInList},
                                             {3, L"https://a.example/", 1}};
    EXPECT_EQ(rows, expected);
}

TEST(PlanPages, OneRefusedPageRefusesThemAll) {
    const ImportPlan plan =
        PlanPages({"https://a.example/", "https://b.example/\x01"}, "mysite.example/*", {});
    EXPECT_TRUE(plan.rows.empty());
    ASSERT_EQ(plan.errors.size(), 1u);
    EXPECT_EQ(plan.errors[0].line, 2u);
}

} // namespace

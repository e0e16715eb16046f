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

} // namespace

#include "core/Csv.h"
#include "core/CsvReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::filesystem::path kFixtures = CORE_FIXTURES;

std::string FixtureBytes(const std::string& name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CsvCase {
    const char* fixture;
    std::vector<CsvRow> rows;
    std::vector<CsvError> errors;
};

void PrintTo(const CsvCase& c, std::ostream* os) {
    *os << c.fixture;
}

class CsvForms : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvForms, GiveTheirRowsAndErrorsWithTheLinesTheyStartOn) {
    const CsvCase& c = GetParam();
    const CsvTable table = ReadCsv(FixtureBytes(c.fixture));
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.errors, c.errors);
}

// The file as it arrives from a pipe: a byte at a time, so that every row,
// line end, quote and byte-order mark is split across two reads.
TEST_P(CsvForms, GiveTheSameRowsAndErrorsReadAByteAtATime) {
    const CsvCase& c = GetParam();
    const std::string bytes = FixtureBytes(c.fixture);
    std::string_view text = bytes;
    CsvReader reader([&text](std::string& buffer, std::size_t) {
        if (text.empty())
            return std::size_t{0};
        buffer += text.front();
        text.remove_prefix(1);
        return std::size_t{1};
    });
    CsvTable table;
    while (auto next = reader.Next()) {
        if (const CsvRow* row = std::get_if<CsvRow>(&*next))
            table.rows.push_back(*row);
        else
            table.errors.push_back(std::get<CsvError>(*next));
    }
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.errors, c.errors);
}

const CsvRow kHeader{1, {"Site", "Link"}};
const CsvRow kEntry{2, {"http://a.example/", "mysite.example"}};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CsvForms,
    testing::Values(
        CsvCase{"lf_line_ends.csv", {kHeader, kEntry}, {}},
        CsvCase{"crlf_line_ends.csv", {kHeader, kEntry}, {}},
        CsvCase{"no_line_end_at_the_end.csv", {kHeader, kEntry}, {}},
        CsvCase{"bom_at_start.csv", {kHeader, kEntry}, {}},
        CsvCase{"comma_in_quotes.csv",
                {kHeader, {2, {"http://a.example/?q=1,2", "mysite.example"}}},
                {}},
        CsvCase{"doubled_quote_in_quotes.csv",
                {{1, {"Site", "Note"}}, {2, {"http://a.example/", "say \"hi\""}}},
                {}},
        CsvCase{"line_break_in_quotes.csv",
                {{1, {"Site", "Note"}},
                 {2, {"http://a.example/", "two\r\nlines"}},
                 {4, {"http://b.example/", "after"}}},
                {}},
        CsvCase{"byte_ff_in_fields.csv", {kHeader, {2, {"http://a.example/\xff", "\xff"}}}, {}},
        CsvCase{"empty_fields.csv", {{1, {"a", "", ""}}, {2, {"", "b", ""}}, {3, {""}}}, {}},
        CsvCase{"empty_line.csv", {{1, {"Site"}}, {2, {""}}, {3, {"http://a.example/"}}}, {}},
        CsvCase{"quote_in_plain_field.csv",
                {kHeader, {3, {"http://b.example/", "ok"}}},
                {{2, "quote inside a field that does not start with one"}}},
        CsvCase{"text_after_closing_quote.csv",
                {kHeader, {3, {"http://b.example/", "ok"}}},
                {{2, "text after the closing quote of a field"}}},
        CsvCase{"unclosed_quote.csv",
                {kHeader, {2, {"http://a.example/", "ok"}}},
                {{3, "quoted field not closed"}}},
        CsvCase{"lone_carriage_return.csv", {}, {{1, "carriage return without a line feed"}}}),
    [](const testing::TestParamInfo<CsvCase>& row) {
        std::string name = row.param.fixture;
        name.resize(name.find('.'));
        return name;
    });

TEST(CsvLine, QuotesWhatWouldOtherwiseSplitOrEndTheFieldAndReadsBackUnchanged) {
    const std::vector<std::string> fields = {"plain",    "a,b", "say \"hi\"", "two\nlines",
                                             "cr\r\nlf", "",    " spaced ",   "ünï"};
    const std::string line = CsvLine(fields);
    EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\nlf\",, spaced ,ünï\n");
    const CsvTable table = ReadCsv(line);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].fields, fields);
    EXPECT_TRUE(table.errors.empty());
}

} // namespace

namespace {

struct SpreadsheetCase {
    const char* name;
    std::string text;
    std::string cell; // as the export writes it
};

class SpreadsheetCells : public testing::TestWithParam<SpreadsheetCase> {};

TEST_P(SpreadsheetCells, StartingLikeAFormulaGetAQuoteThatReadingTakesOff) {
    EXPECT_EQ(SpreadsheetCell(GetParam().text), GetParam().cell);
    EXPECT_EQ(FromSpreadsheetCell(GetParam().cell), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SpreadsheetCells,
    testing::Values(SpreadsheetCase{"Equals", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
                    SpreadsheetCase{"Plus", "+1", "'+1"}, SpreadsheetCase{"Minus", "-1", "'-1"},
                    SpreadsheetCase{"At", "@SUM(A1)", "'@SUM(A1)"},
                    SpreadsheetCase{"Tab", "\tx", "'\tx"},
                    SpreadsheetCase{"CarriageReturn", "\rx", "'\rx"},
                    SpreadsheetCase{"QuoteThenFormula", "'=x", "''=x"},
                    SpreadsheetCase{"QuoteThenText", "'x", "'x"},
                    SpreadsheetCase{"OnlyQuotes", "''", "''"},
                    SpreadsheetCase{"FormulaCharacterLater", "http://a.example/?x=-1",
                                    "http://a.example/?x=-1"},
                    SpreadsheetCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<SpreadsheetCase>& row) { return std::string(row.param.name); });

} // namespace

namespace {

// Tables the program writes for people: a cell from a page or a list
// cannot run as a formula or reach the terminal with a control in it,
// and the line breaks CSV quotes stay.
struct ShownCase {
    const char* name;
    std::string text;
    std::string cell;
};

class ShownCsvCells : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownCsvCells, AreDefusedEscapedAndUtf8) {
    EXPECT_EQ(ShownCsvCell(GetParam().text), GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ShownCsvCells,
    testing::Values(ShownCase{"Formula", "=HYPERLINK(\"http://evil.example\")",
                              "'=HYPERLINK(\"http://evil.example\")"},
                    ShownCase{"Minus", "-2+3", "'-2+3"},
                    ShownCase{"Escape", "a\x1b[2J\x07", "a\\x1b[2J\\x07"},
                    ShownCase{"LineBreaksKept", "a\r\nb\tc", "a\r\nb\tc"},
                    ShownCase{"TabStartDefused", "\t=1", "'\t=1"},
                    ShownCase{"ControlBeforeFormula", "\x1b=1", "\\x1b=1"},
                    ShownCase{"NotUtf8", "rel \xed\xa0\x80", "rel \uFFFD\uFFFD\uFFFD"},
                    ShownCase{"Plain", "http://a.example/?x=-1", "http://a.example/?x=-1"}),
    [](const testing::TestParamInfo<ShownCase>& row) { return std::string(row.param.name); });

TEST(ShownCsvLine, QuotesTheCellsAsShown) {
    EXPECT_EQ(ShownCsvLine({"=1,2", "a\nb", "\x1b"}), "\"'=1,2\",\"a\nb\",\\x1b\n");
}

} // namespace

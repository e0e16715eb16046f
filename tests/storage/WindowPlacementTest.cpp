#include "storage/WindowPlacement.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<WindowPlacement> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacementParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PlacementParse, FollowsTheScanRules) {
    const ParseCase& c = GetParam();
    const std::optional<WindowPlacement> parsed = ParsePlacement(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
        EXPECT_EQ(*parsed, *c.expected);
    }
}

constexpr WindowPlacement kNormal{10, 20, 810, 620, 1, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementParse,
    testing::Values(ParseCase{"as_written", "10,20,810,620,1,0", kNormal},
                    ParseCase{"maximised_negative_edges", "-8,-8,1928,1048,3,2",
                              WindowPlacement{-8, -8, 1928, 1048, 3, 2}},
                    ParseCase{"spaces_after_commas", "10, 20,\t810, 620,  1, 0", kNormal},
                    ParseCase{"white_space_before_first", " \t10,20,810,620,1,0", kNormal},
                    ParseCase{"plus_signs", "+10,20,+810,620,1,0", kNormal},
                    ParseCase{"text_after_sixth", "10,20,810,620,1,0 and more", kNormal},
                    ParseCase{"comma_after_sixth", "10,20,810,620,1,0,", kNormal},
                    ParseCase{"space_before_comma", "10 ,20,810,620,1,0", std::nullopt},
                    ParseCase{"five_numbers", "10,20,810,620,1", std::nullopt},
                    ParseCase{"five_numbers_and_comma", "10,20,810,620,1,", std::nullopt},
                    ParseCase{"letter_for_a_number", "10,20,x,620,1,0", std::nullopt},
                    ParseCase{"semicolons", "10;20;810;620;1;0", std::nullopt},
                    ParseCase{"number_out_of_range", "10,20,99999999999,620,1,0", std::nullopt},
                    ParseCase{"empty", "", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

TEST(PlacementFormat, WritesSixSignedNumbersThatParseBack) {
    const WindowPlacement extremes{INT_MIN, -1, 0, INT_MAX, 3, 2};
    EXPECT_EQ(FormatPlacement(extremes), "-2147483648,-1,0,2147483647,3,2");
    EXPECT_EQ(ParsePlacement(FormatPlacement(extremes)), extremes);
}

} // namespace

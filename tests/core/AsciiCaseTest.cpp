#include "core/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Header names, schemes and tag names are compared in ASCII lower case; a
// byte of a UTF-8 sequence must come through as it was, or a host name or an
// address written in another script would be changed.
struct LowerCase {
    const char* name;
    std::string text;
    std::string lowered;
};

class LowerAsciiTable : public testing::TestWithParam<LowerCase> {};

TEST_P(LowerAsciiTable, LowersOnlyAsciiLetters) {
    EXPECT_EQ(LowerAscii(GetParam().text), GetParam().lowered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowerAsciiTable,
    testing::Values(LowerCase{"mixed_scheme", "HtTpS://Blog.Example/", "https://blog.example/"},
                    LowerCase{"letters_next_to_the_range", "@AZ[`az{", "@az[`az{"},
                    LowerCase{"utf8_capitals_kept",
                              "\xC3\x89"
                              "COLE",
                              "\xC3\x89"
                              "cole"},
                    LowerCase{"latin1_byte_kept", "\xC9T\xC9", "\xC9t\xC9"},
                    LowerCase{"empty", "", ""}),
    [](const testing::TestParamInfo<LowerCase>& row) { return std::string(row.param.name); });

TEST(LoweredComparison, StartsWithAndEqualsCompareWithoutCase) {
    EXPECT_TRUE(StartsWithLowered("HTTP://a.example/", "http://"));
    EXPECT_FALSE(StartsWithLowered("HTTP:", "http://"));
    EXPECT_TRUE(EqualsLowered("Content-Type", "content-type"));
    EXPECT_FALSE(EqualsLowered("Content-Types", "content-type"));
    EXPECT_FALSE(EqualsLowered("content-type", "Content-Type")) << "the word is given lowered";
}

} // namespace

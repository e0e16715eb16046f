#include "core/SafeText.h"
#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* name;
    std::string text;
    std::string shown;
};

std::string NameOf(const testing::TestParamInfo<TextCase>& row) {
    return row.param.name;
}

// What a page or a list can send: bytes that are not UTF-8 in every way a
// decoder can meet them. Each bad byte is one U+FFFD; good text is kept.
class ValidUtf8Table : public testing::TestWithParam<TextCase> {};

TEST_P(ValidUtf8Table, ReplacesEachBadByteAndKeepsTheRest) {
    EXPECT_EQ(ValidUtf8(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ValidUtf8Table,
    testing::Values(TextCase{"ascii", "rel=\"me\"", "rel=\"me\""},
                    TextCase{"two_three_and_four_bytes", "\u00e9\u20ac\U0001F600",
                             "\u00e9\u20ac\U0001F600"},
                    TextCase{"replacement_character_itself", "a\uFFFDb", "a\uFFFDb"},
                    TextCase{"encoded_surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
                    TextCase{"latin1_byte", "caf\xe9!", "caf\uFFFD!"},
                    TextCase{"overlong_slash", "\xc0\xaf", "\uFFFD\uFFFD"},
                    TextCase{"cut_at_the_end", "x\xe2\x82", "x\uFFFD\uFFFD"},
                    TextCase{"beyond_unicode", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
                    TextCase{"lone_continuation", "\x80", "\uFFFD"},
                    TextCase{"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    NameOf);

// Every control character shows as an escape a person can read, and
// nothing else changes; the text is UTF-8 afterwards.
class EscapedControlsTable : public testing::TestWithParam<TextCase> {};

TEST_P(EscapedControlsTable, WritesControlsAsEscapes) {
    EXPECT_EQ(EscapedControls(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, EscapedControlsTable,
    testing::Values(TextCase{"terminal_sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
                    TextCase{"bell", "\x07", "\\x07"},
                    TextCase{"tab_and_line_breaks", "a\tb\r\nc", "a\\x09b\\x0d\\x0ac"},
                    TextCase{"delete", "\x7f", "\\x7f"},
                    TextCase{"nul", std::string("a\0b", 3), "a\\x00b"},
                    TextCase{"c1_control_sequence_introducer",
                             "\xc2\x9b"
                             "31m",
                             "\\u009b31m"},
                    TextCase{"next_line", "a\xc2\x85", "a\\u0085"},
                    TextCase{"no_break_space_is_no_control", "a\xc2\xa0", "a\xc2\xa0"},
                    TextCase{"bad_byte_then_control", "\xff\x1b", "\uFFFD\\x1b"},
                    TextCase{"latin1_c1_byte", "\x9b", "\uFFFD"}),
    NameOf);

TEST(EscapedControls, KeepsTheControlsTheFormatCarries) {
    EXPECT_EQ(EscapedControls("a\tb\r\nc\x1b", "\t\r\n"), "a\tb\r\nc\\x1b");
}

struct ShortenCase {
    const char* name;
    std::string text;
    std::size_t maxChars;
    std::string shortened;
};

class ShortenedTextTable : public testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenedTextTable, CutsLongTextAtACharacter) {
    EXPECT_EQ(ShortenedText(GetParam().text, GetParam().maxChars), GetParam().shortened);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ShortenedTextTable,
    testing::Values(ShortenCase{"short_enough", "abcde", 5, "abcde"},
                    ShortenCase{"one_too_many", "abcdef", 5, "abcd\u2026"},
                    ShortenCase{"characters_not_bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9", 5,
                                "\u00e9\u00e9\u00e9\u00e9\u00e9"},
                    ShortenCase{"cut_before_a_wide_character", "abcd\U0001F600\U0001F600", 5,
                                "abcd\u2026"},
                    ShortenCase{"one_character", "ab", 1, "\u2026"},
                    ShortenCase{"bad_bytes_count_as_one_each", "\xff\xff\xff", 2, "\uFFFD\u2026"}),
    [](const testing::TestParamInfo<ShortenCase>& row) { return std::string(row.param.name); });

// The notification service reads the body as markup: a tag in an address
// must not make text bold, nor a bare ampersand spoil the rest.
class NotificationBodyTable : public testing::TestWithParam<TextCase> {};

TEST_P(NotificationBodyTable, ShowsTheTextAsItIs) {
    EXPECT_EQ(NotificationBody(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, NotificationBodyTable,
    testing::Values(TextCase{"plain", "http://blog.example/ no longer links to mysite.example.",
                             "http://blog.example/ no longer links to mysite.example."},
                    TextCase{"bold_tag", "http://blog.example/<b>x</b>",
                             "http://blog.example/&lt;b&gt;x&lt;/b&gt;"},
                    TextCase{"bare_ampersand", "http://a.example/?a=1&b=2",
                             "http://a.example/?a=1&amp;b=2"},
                    TextCase{"entity_stays_text", "&lt;", "&amp;lt;"},
                    TextCase{"link_tag", "<a href=\"http://evil.example/\">x</a>",
                             "&lt;a href=\"http://evil.example/\"&gt;x&lt;/a&gt;"},
                    TextCase{"control_and_bad_byte", "a\x1b\xff", "a\\x1b\uFFFD"}),
    NameOf);

} // namespace

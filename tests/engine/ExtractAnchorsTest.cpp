#include "engine/ExtractAnchors.h"
#include "engine/NestingGuard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(ENGINE_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PageCase {
    const char* fixture;
    std::vector<AnchorInfo> expected;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.fixture;
}

class AnchorFixtures : public testing::TestWithParam<PageCase> {};

TEST_P(AnchorFixtures, YieldTheAnchorsOfTheBodyInDocumentOrder) {
    EXPECT_EQ(ExtractAnchors(ReadFixture(GetParam().fixture)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AnchorFixtures,
    testing::Values(PageCase{"anchor_without_href.html",
                             {{"", "", "Top"}, {"http://example.org/", "", "Home"}}},
                    PageCase{"anchor_in_div_in_table_cell.html",
                             {{"first", "", "1"}, {"nested", "", "2"}, {"last", "", "3"}}},
                    PageCase{"paragraph_then_list_item.html",
                             {{"one", "", "1"}, {"two", "nofollow", "2"}, {"three", "", "3"}}},
                    PageCase{"upper_case_attributes.html",
                             {{"http://example.org/", "nofollow", "x"}}},
                    // A browser reads <noframes> as text: its anchors are none.
                    PageCase{"frameset_noframes.html", {}},
                    PageCase{"frameset_without_noframes.html", {}},
                    PageCase{"anchor_in_head_only.html", {}},
                    // A browser keeps the first of repeated attributes.
                    PageCase{"repeated_attribute.html", {{"first", "", "x"}}},
                    PageCase{"repeated_rel.html", {{"http://example.org/", "nofollow", "x"}}},
                    PageCase{"anchor_in_template.html", {{"shown", "", "y"}}},
                    PageCase{"zero_bytes.html", {{"after", "", "y"}}},
                    PageCase{"utf16le_with_mark.html", {{"http://example.org/", "", "caf\u00e9"}}},
                    PageCase{"utf16be_with_mark.html", {{"http://example.org/", "", "caf\u00e9"}}},
                    PageCase{"utf8_with_mark.html", {{"http://example.org/", "", "x"}}},
                    PageCase{"anchor_in_script.html", {{"visible", "", "y"}}}),
    [](const testing::TestParamInfo<PageCase>& row) {
        std::string name = row.param.fixture;
        return name.substr(0, name.find('.'));
    });

TEST(SummarizePage, ReadsTheRobotsMetaTagsBesideTheSameAnchors) {
    const std::string page =
        R"(<html><head><meta name="description" content="nofollow"><META NAME="ROBOTS" )"
        R"(content="noindex, nofollow"><meta name="robots" content="noarchive"></head>)"
        R"(<body><a href="http://example.org/" rel="me">a</a><meta name="robots" content="x">)";
    const PageSummary summary = SummarizePage(page);
    EXPECT_EQ(summary.anchors, ExtractAnchors(page));
    EXPECT_EQ(summary.anchors, (std::vector<AnchorInfo>{{"http://example.org/", "me", "a"}}));
    // Only the head speaks for the page; the parser leaves a meta tag of the
    // body where it is.
    EXPECT_EQ(summary.robots.size(), 2u);
    EXPECT_EQ(summary.robots.at(0), "noindex, nofollow");
    EXPECT_EQ(summary.robots.at(1), "noarchive");
}

// Markup a browser never shows as a link: a template's inert content, the
// elements it reads as text, and <noscript>, read as with scripts on. Each
// page ends with an anchor a browser does show.
struct HiddenCase {
    const char* name;
    std::string page;
};

void PrintTo(const HiddenCase& c, std::ostream* os) {
    *os << c.name;
}

class HiddenAnchors : public testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenAnchors, AreNotCounted) {
    EXPECT_EQ(ExtractAnchors(GetParam().page + R"(<p><a href="shown">y</a></p>)"),
              (std::vector<AnchorInfo>{{"shown", "", "y"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Elements, HiddenAnchors,
    testing::Values(
        HiddenCase{"template", R"(<body><template><a href="hidden">x</a></template>)"},
        HiddenCase{"template_in_head",
                   R"(<head><template><a href="hidden">x</a></template></head>)"},
        HiddenCase{
            "nested_template",
            R"(<body><template><div><template><a href="hidden">x</a></template></div></template>)"},
        HiddenCase{"title", R"(<head><title><a href="hidden">x</a></title></head>)"},
        HiddenCase{"textarea", R"(<body><textarea><a href="hidden">x</a></textarea>)"},
        HiddenCase{"xmp", R"(<body><xmp><a href="hidden">x</a></xmp>)"},
        HiddenCase{"noembed", R"(<body><noembed><a href="hidden">x</a></noembed>)"},
        HiddenCase{"iframe_fallback", R"(<body><iframe src="f"><a href="hidden">x</a></iframe>)"},
        HiddenCase{"noscript", R"(<body><noscript><a href="hidden">x</a></noscript>)"},
        HiddenCase{"noscript_in_a_block",
                   R"(<body><div><noscript><p><a href="hidden">x</a></p></noscript></div>)"}),
    [](const testing::TestParamInfo<HiddenCase>& row) { return std::string(row.param.name); });

// Markup libtidy used to read otherwise than a browser: each page with the
// anchors a browser builds from it.
struct ReadingCase {
    const char* name;
    std::string page;
    std::vector<AnchorInfo> expected;
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserReadings : public testing::TestWithParam<ReadingCase> {};

TEST_P(BrowserReadings, GiveTheAnchorsABrowserBuilds) {
    EXPECT_EQ(ExtractAnchors(GetParam().page), GetParam().expected);
}

const AnchorInfo kShown{"shown", "", "y"};
const std::string kShownLink = R"(<a href="shown">y</a>)";

INSTANTIATE_TEST_SUITE_P(
    Markup, BrowserReadings,
    testing::Values(
        // A link started inside another one, past a block: a browser ends
        // the first link there.
        ReadingCase{"link_in_a_link_across_a_block",
                    R"(<a href="/post"><article>text<a href="L">inner</a></article></a>)",
                    {{"/post", "", "text"}, {"L", "", "inner"}}},
        ReadingCase{"comment_ended_by_bang", "FOO<!-- BAR --!>" + kShownLink, {kShown}},
        ReadingCase{"comment_ended_at_once", "FOO<!-->" + kShownLink, {kShown}},
        ReadingCase{"comment_of_a_dash_ended_at_once", "FOO<!--->" + kShownLink, {kShown}},
        ReadingCase{"comment_never_ended", "<p>a</p><!-- " + kShownLink, {}},
        ReadingCase{
            "doctype_with_an_open_quote", R"(<!DOCTYPE potato taco "ddd>)" + kShownLink, {kShown}},
        ReadingCase{"doctype_without_spaces_between_quotes",
                    R"(<!DOCTYPE HTML PUBLIC"-//W3C//DTD HTML 4.01//EN"'x'>)" + kShownLink,
                    {kShown}},
        ReadingCase{"less_than_sign_as_text", "<p>1 <# 2 " + kShownLink, {kShown}},
        ReadingCase{"tag_cut_off_by_the_end", kShownLink + R"(<a href="late")", {kShown}},
        // Browsers now build what a select holds.
        ReadingCase{"link_in_a_select", "<select><option>A" + kShownLink + "</select>", {kShown}},
        ReadingCase{"table_row_in_a_select", "<select><tr>" + kShownLink, {kShown}},
        ReadingCase{"option_outside_a_select", "<option><span><option>" + kShownLink, {kShown}},
        // After <plaintext> the page is text.
        ReadingCase{"plaintext", "<p><plaintext>" + kShownLink, {}},
        ReadingCase{"plaintext_in_a_table", "<table><plaintext><td>" + kShownLink, {}},
        // An SVG or MathML a element is no HTML link; HTML in an integration
        // point, or after a tag that breaks out, is.
        ReadingCase{"link_in_svg", R"(<svg><a href="hidden">x</a></svg>)" + kShownLink, {kShown}},
        ReadingCase{"paragraph_breaks_out_of_svg", "<svg><g>foo</g><p>baz" + kShownLink, {kShown}},
        ReadingCase{"link_in_foreign_object",
                    "<svg><foreignObject>" + kShownLink + "</foreignObject></svg>",
                    {kShown}},
        ReadingCase{"link_after_math_ended", "<math><mi>x</mi></math>" + kShownLink, {kShown}},
        ReadingCase{"block_breaks_out_of_annotation_xml",
                    "<math><annotation-xml><div>" + kShownLink,
                    {kShown}},
        ReadingCase{
            "cell_ends_svg_in_a_table", "<table><tr><td><svg><desc><td>" + kShownLink, {kShown}},
        ReadingCase{
            "svg_ended_by_the_block_it_is_in", "<div><svg><path></div>" + kShownLink, {kShown}},
        // An end tag naming no open element leaves the SVG open, and so
        // does one an integration point stands in the way of.
        ReadingCase{"stray_end_tag_in_svg", "<svg></path>" + kShownLink, {}},
        ReadingCase{"end_of_html_in_math", "<math></html>" + kShownLink, {}},
        ReadingCase{"end_tag_stopped_by_foreign_object",
                    "<div><svg><path><foreignObject><math></div>" + kShownLink,
                    {}},
        ReadingCase{"link_in_a_datalist_in_a_select",
                    "<select><datalist>datalist</select>" + kShownLink,
                    {kShown}},
        // A frameset after the body's content is ignored; before it, the
        // page is a frameset page, with no body to show.
        ReadingCase{"frameset_after_text", "<p>a<frameset>" + kShownLink, {kShown}},
        ReadingCase{"frameset_after_body", "<body><frameset>" + kShownLink, {kShown}},
        ReadingCase{
            "frameset_after_an_empty_element", "<param><frameset></frameset>" + kShownLink, {}},
        // libtidy does not end a template holding table parts.
        ReadingCase{"template_of_table_cells",
                    "<body><template><td></td></template>" + kShownLink,
                    {kShown}},
        ReadingCase{"template_never_ended", "<div><template></div>Hello" + kShownLink, {}},
        ReadingCase{"noscript_ends_the_iframe_in_it",
                    "<noscript><iframe></noscript>X" + kShownLink,
                    {kShown}},
        // A browser leaves "&name=" in an address as written.
        ReadingCase{"query_that_looks_like_a_reference",
                    R"(<a href="/?a=1&copy=2&amp;b=3">y</a>)",
                    {{"/?a=1&copy=2&b=3", "", "y"}}},
        // A zero byte in text is ignored.
        ReadingCase{
            "zero_byte_in_an_anchor", std::string("<a href=\"shown\">\0y</a>", 22), {kShown}}),
    [](const testing::TestParamInfo<ReadingCase>& row) { return std::string(row.param.name); });

// The head a browser builds, read for what a page says of itself. libtidy
// used to end the head at these, moving what follows into the body.
class HeadReadings : public testing::TestWithParam<ReadingCase> {};

TEST_P(HeadReadings, KeepNoindexAndCanonicalInTheHead) {
    const PageSummary summary = SummarizePage(
        "<html><head>" + GetParam().page +
        R"(<meta name="robots" content="noindex"><link rel="canonical" href="/c"></head><body>x)");
    EXPECT_EQ(summary.robots, std::vector<std::string>{"noindex"});
    EXPECT_EQ(summary.canonical, "/c");
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HeadReadings,
    testing::Values(
        ReadingCase{"stray_end_of_a_paragraph", "</p>", {}},
        ReadingCase{"template",
                    R"(<template><meta name="robots" content="x">)"
                    R"(</template>)",
                    {}},
        ReadingCase{"noscript_with_an_image", "<noscript>\n<img src=\"p.gif\"></noscript>", {}},
        ReadingCase{"script_and_style", "<script>var a;</script><style>p{}</style>", {}}),
    [](const testing::TestParamInfo<ReadingCase>& row) { return std::string(row.param.name); });

// A page in a legacy single-byte encoding, found as a browser finds it, is
// read in it: the anchor's text is what a visitor sees.
struct EncodingCase {
    const char* name;
    std::string page;
    std::string contentType;
    std::string text; // the anchor's text, in UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class PageEncodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(PageEncodings, DecodeTheAnchorText) {
    const PageSummary summary =
        SummarizePage(GetParam().page, kMaxNesting, {}, GetParam().contentType);
    ASSERT_EQ(summary.anchors.size(), 1u);
    EXPECT_EQ(summary.anchors[0].text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, PageEncodings,
    testing::Values(EncodingCase{"latin1_by_header", "<a href=\"/\">caf\xE9</a>",
                                 "text/html; charset=ISO-8859-1", "caf\u00e9"},
                    EncodingCase{"quoted_charset_in_header", "<a href=\"/\">caf\xE9</a>",
                                 "text/html; Charset=\"windows-1252\"", "caf\u00e9"},
                    // Browsers read latin1 as windows-1252, euro sign and all.
                    EncodingCase{"meta_charset",
                                 "<meta charset=\"latin1\"><a href=\"/\">5 \x80</a>", "",
                                 "5 \u20ac"},
                    EncodingCase{"meta_http_equiv",
                                 "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                 "charset=iso-8859-2\"><a href=\"/\">\xB1</a>",
                                 "", "\u0105"},
                    EncodingCase{"header_wins_over_meta",
                                 "<meta charset=\"iso-8859-1\"><a href=\"/\">caf\xC3\xA9</a>",
                                 "text/html; charset=utf-8", "caf\u00e9"},
                    EncodingCase{"byte_order_mark_wins_over_header",
                                 "\xEF\xBB\xBF<a href=\"/\">caf\xC3\xA9</a>",
                                 "text/html; charset=iso-8859-1", "caf\u00e9"},
                    EncodingCase{"undeclared_is_utf8", "<a href=\"/\">caf\xC3\xA9</a>", "text/html",
                                 "caf\u00e9"}),
    [](const testing::TestParamInfo<EncodingCase>& row) { return std::string(row.param.name); });

TEST(ExtractAnchors, EmptyPageHasNoAnchors) {
    EXPECT_TRUE(ExtractAnchors("").empty());
}

TEST(ExtractAnchors, PrintsNothingForABrokenPage) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ExtractAnchors("<html><body><table><p><a href=x>unclosed<div></span><font></body>");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ExtractAnchors, FixesBackslashesInAddresses) {
    const auto anchors = ExtractAnchors(R"(<body><a href="http:\\example.org\">x</a></body>)");
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].href, "http://example.org/");
}

// The text of the first anchor of a body.
struct TextCase {
    const char* name;
    std::string body;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class AnchorTexts : public testing::TestWithParam<TextCase> {};

TEST_P(AnchorTexts, AreWhatAReaderSeesOfTheAnchor) {
    const auto anchors = ExtractAnchors("<html><body>" + GetParam().body + "</body></html>");
    ASSERT_FALSE(anchors.empty());
    EXPECT_EQ(anchors.front().text, GetParam().text);
}

// 199 ASCII letters, then two-byte and three-byte characters: the 200th
// character ends at byte 200 or 201, and any cut by bytes would split one.
const std::string kLetters(199, 'x');

INSTANTIATE_TEST_SUITE_P(
    Anchors, AnchorTexts,
    testing::Values(
        TextCase{"plain", R"(<a href="https://mysite.example/">My site</a>)", "My site"},
        TextCase{"nested_markup",
                 R"(<a href="/"><b>My</b> <span>site</span><em>s</em> <i><b>here</b></i></a>)",
                 "My sites here"},
        TextCase{"entities_decoded", R"(<a href="/">Tom &amp; Jerry&nbsp;&lt;3&gt;</a>)",
                 "Tom & Jerry\u00a0<3>"},
        TextCase{"white_space_collapsed_and_trimmed",
                 "<a href=\"/\">\n\t  My \r\n\n  <b> site </b>\t</a>", "My site"},
        TextCase{"line_break_is_a_space", R"(<a href="/">My<br>site</a>)", "My site"},
        TextCase{"image_alt_when_no_text",
                 R"(<a href="/"> <img src="a.png"><img src="logo.png" alt=" My  logo "></a>)",
                 "My logo"},
        TextCase{"text_wins_over_alt", R"(<a href="/"><img src="l.png" alt="Logo"> Home</a>)",
                 "Home"},
        TextCase{"image_without_alt", R"(<a href="/"><img src="logo.png"></a>)", ""},
        TextCase{"empty", R"(<a href="/"></a>)", ""},
        TextCase{"script_and_style_left_out",
                 R"(<a href="/">My <script>var x = "Your";</script>site<style>b{}</style></a>)",
                 "My site"},
        TextCase{"cut_at_200_characters", "<a href=\"/\">" + kLetters + "\u00e9\u00e9</a>",
                 kLetters + "\u00e9"},
        TextCase{"cut_between_three_byte_characters",
                 "<a href=\"/\">" + kLetters + "\u20ac\u20ac\u20ac</a>", kLetters + "\u20ac"},
        TextCase{"exactly_200_characters", "<a href=\"/\">" + kLetters + "\u20ac</a>",
                 kLetters + "\u20ac"},
        TextCase{"huge_anchor_cut_too", "<a href=\"/\">" + std::string(1'000'000, 'y') + "</a>",
                 std::string(200, 'y')}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

TEST(ExtractAnchors, GiveEachAnchorItsOwnText) {
    const auto anchors = ExtractAnchors(
        R"(<body><p>Read <a href="/one">one</a> and <a href="/two"><img alt="two"></a></p></body>)");
    EXPECT_EQ(anchors, (std::vector<AnchorInfo>{{"/one", "", "one"}, {"/two", "", "two"}}));
}

std::string Nested(const std::string& open, const std::string& close, std::size_t depth,
                   const std::string& inner) {
    std::string page = "<html><body>";
    page.reserve(depth * (open.size() + close.size()) + 64);
    for (std::size_t i = 0; i < depth; ++i)
        page += open;
    page += inner;
    for (std::size_t i = 0; i < depth; ++i)
        page += close;
    return page + "</body></html>";
}

struct DeepCase {
    const char* name;
    const char* open;
    const char* close;
};

class DeepPages : public testing::TestWithParam<DeepCase> {};

// A million levels would overflow the parser's stack; the page must still
// give its anchor, which sits at the deepest level.
TEST_P(DeepPages, KeepTheirAnchorsAtAMillionLevels) {
    const std::string page = Nested(GetParam().open, GetParam().close, 1'000'000,
                                    R"(<a href="http://example.org/">x</a>)");
    const auto anchors = ExtractAnchors(page);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].href, "http://example.org/");
}

TEST_P(DeepPages, KeepTheirAnchorsWhenNeverClosed) {
    const std::string page = Nested(GetParam().open, "", 1'000'000, R"(<a href="deep">x</a>)");
    const auto anchors = ExtractAnchors(page);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].href, "deep");
}

INSTANTIATE_TEST_SUITE_P(Elements, DeepPages,
                         testing::Values(DeepCase{"div", "<div>", "</div>"},
                                         DeepCase{"b", "<b>", "</b>"},
                                         DeepCase{"table", "<table><tr><td>", "</td></tr></table>"},
                                         DeepCase{"bare_table", "<table>", "</table>"}),
                         [](const testing::TestParamInfo<DeepCase>& row) {
                             return std::string(row.param.name);
                         });

struct UnclosedCase {
    const char* name;
    const char* element;
};

class UnclosedElements : public testing::TestWithParam<UnclosedCase> {};

// Old pages leave list items, paragraphs and cells open by the thousand.
// They are parsed as they are, and every anchor among them is found.
TEST_P(UnclosedElements, AreParsedUnchangedWithAllTheirAnchors) {
    std::string page = "<html><body><table><tr><ul>";
    for (int i = 0; i < 5000; ++i)
        page += std::string(GetParam().element) + "<a href=\"" + std::to_string(i) + "\">x</a>";
    page += "</ul></tr></table></body></html>";
    EXPECT_FALSE(FlattenDeepNesting(page).has_value());
    const auto anchors = ExtractAnchors(page);
    ASSERT_EQ(anchors.size(), 5000u);
    EXPECT_EQ(anchors.back().href, "4999");
}

INSTANTIATE_TEST_SUITE_P(Elements, UnclosedElements,
                         testing::Values(UnclosedCase{"li", "<li>"}, UnclosedCase{"p", "<p>"},
                                         UnclosedCase{"td", "<td>"}),
                         [](const testing::TestParamInfo<UnclosedCase>& row) {
                             return std::string(row.param.name);
                         });

std::string Repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct ShallowCase {
    const char* name;
    std::string page;
    std::size_t limit;
};

class ShallowPages : public testing::TestWithParam<ShallowCase> {};

// Written, these pages open element after element; the parser ends or moves
// them, so it nests the page less deeply than the limit. The guard must
// count as the parser does and leave such a page as it is.
TEST_P(ShallowPages, AreLeftAsTheyAre) {
    ASSERT_LT(ParsePage(GetParam().page).depth, GetParam().limit);
    EXPECT_FALSE(FlattenDeepNesting(GetParam().page, GetParam().limit));
}

const std::string kAnchor = R"(<a href="x">y</a>)";

INSTANTIATE_TEST_SUITE_P(
    Pages, ShallowPages,
    testing::Values(
        // Each table moved out of the one before stands where that one stands.
        ShallowCase{"tables_between_rows", Repeated("<table>t ", 20) + kAnchor, 4},
        // Content moved out in front of a table ends where the next row starts.
        ShallowCase{"content_moved_out_ended_by_the_next_row",
                    "<table><tr><td>t</td></tr>" +
                        Repeated("<div>t <span>t <tr><td>t</td></tr>", 20) + kAnchor + "</table>",
                    7},
        // A table's part outside a table ends the text-level elements open.
        ShallowCase{"text_level_elements_ended_by_a_stray_caption",
                    "<div>" + Repeated("<span>t <caption/>", 20) + kAnchor, 5},
        // Text-level elements around a block are opened again inside it.
        ShallowCase{"text_level_elements_around_blocks",
                    "<div>" + Repeated("<b>t <div>t </div>", 20) + kAnchor, 6},
        // A list item written into a cell opens a list in which blocks do not nest.
        ShallowCase{"blocks_in_a_list_started_in_a_cell",
                    "<table><tr><td><li>t " + Repeated("<div>t ", 20) + kAnchor + "</table>", 9},
        ShallowCase{"blocks_in_a_list_started_in_a_cell_by_an_empty_item",
                    "<table><tr><td><li/>t " + Repeated("<div>t ", 20) + kAnchor + "</table>", 9},
        // ... and a table's section there is dropped, not a cell of its own.
        ShallowCase{
            "table_section_in_a_list_started_in_a_cell",
            "<table><tr><td><li>t <thead>t " + Repeated("<div>t ", 20) + kAnchor + "</table>", 10},
        // ... and so are the blocks moved out of a table in that list.
        ShallowCase{
            "table_in_a_list_started_in_a_cell",
            "<table><tr><td><dd>t <table>t " + Repeated("<div>t ", 20) + kAnchor + "</table>", 9}),
    [](const testing::TestParamInfo<ShallowCase>& row) { return std::string(row.param.name); });

// The guard's count of this page runs ahead of the parser's depth, and
// flattened as the guard would, the page gives its anchors in another order.
// The parser itself nests it within the limit, so it is parsed as it is.
TEST(SummarizePage, GivesExactlyTheParsersAnchorsWithinTheLimit) {
    const std::string page =
        R"(<th class="c">t <caption/><div class="c">t <ol>t <td class="c">t <pre>t )"
        R"(<thead class="c">t <div class="c">t <div>t <div>t <caption>t <a href="288">x<tr/>)"
        R"(<a href="304">x)";
    constexpr std::size_t limit = 8;
    const ParsedPage plain = ParsePage(page);
    ASSERT_LT(plain.depth, limit);
    const auto flat = FlattenDeepNesting(page, limit);
    ASSERT_TRUE(flat);
    ASSERT_NE(ParsePage(*flat).anchors, plain.anchors);
    EXPECT_EQ(SummarizePage(page, limit).anchors, plain.anchors);
}

// A list item written into a cell opens a list, and a cell written into
// that item opens a table: the parser nests five levels for each pair,
// while the guard counts them as ending each other. Half a million levels
// used to overflow the parser's stack; the watched parse stops the parser
// at the limit and the page is read with its nesting removed.
TEST(SummarizePage, StopsNestingTheGuardDoesNotCount) {
    const std::string page = Repeated("<td>t <li>t ", 100'000) + kAnchor;
    EXPECT_FALSE(FlattenDeepNesting(page));
    const auto anchors = ExtractAnchors(page);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].href, "x");
}

// On this page the parser inserts list items at one place for ever. It is
// given up on, and the page is read with its nesting removed.
TEST(SummarizePage, ReadsAPageTheParserGoesRoundInCirclesOnFlattened) {
    const std::string page = "<tbody><dl></table><table>t " + kAnchor;
    EXPECT_FALSE(ParsePage(page).complete);
    const auto anchors = ExtractAnchors(page);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].href, "x");
}

// A row started in a block inside a cell does not end the cell: the parser
// opens a new table in the block, so such rows nest ever deeper.
TEST(NestingGuard, FlattensRowsStartedInBlocksInCells) {
    const std::string page = "<table><tr><td>" + Repeated("<div>t <tr><td>t ", 100) + kAnchor;
    ASSERT_GE(ParsePage(page).depth, 100u);
    const auto flat = FlattenDeepNesting(page, 100);
    ASSERT_TRUE(flat);
    const ParsedPage guarded = ParsePage(*flat);
    EXPECT_LT(guarded.depth, ParsePage(page).depth);
    EXPECT_EQ(guarded.anchors.size(), 1u);
}

TEST(NestingGuard, LeavesOrdinaryPagesAlone) {
    EXPECT_FALSE(FlattenDeepNesting(Nested("<div>", "</div>", 500, "<a href=x>y</a>")));
}

TEST(NestingGuard, RemovesOnlyTheTagsBeyondTheLimit) {
    const auto flat = FlattenDeepNesting("<div><div><div><a href=x>y</a></div></div></div>", 2);
    ASSERT_TRUE(flat);
    EXPECT_EQ(*flat, "<div><div><a href=x>y</a></div></div>");
}

TEST(NestingGuard, NeverRemovesScriptsSoTheirTextStaysScript) {
    const auto flat = FlattenDeepNesting("<div><div><script><a href=x></script></div></div>", 1);
    ASSERT_TRUE(flat);
    EXPECT_EQ(*flat, "<div><script><a href=x></script></div>");
}

TEST(NestingGuard, IgnoresTagsInCommentsAndQuotedValues) {
    EXPECT_FALSE(FlattenDeepNesting("<!-- <div><div><div> --><p title='<div><div>'>x</p>", 1));
}

} // namespace

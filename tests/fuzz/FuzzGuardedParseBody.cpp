#include "tests/fuzz/FuzzGuardedParseBody.h"

#include "engine/ExtractAnchors.h"
#include "tests/fuzz/FuzzRequire.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// Low, so that fuzz inputs of a few hundred bytes reach and pass it.
constexpr std::size_t kFuzzNestingLimit = 8;

// Elements the generated pages are made of: containers, phrasing, lists,
// tables, forms, void and raw-text elements, svg and math markup, the
// document's own elements and names the parser does not know.
constexpr std::array<std::string_view, 48> kPageElements = {
    "div",  "span",   "p",      "li",       "ul",         "ol",        "table", "tr",
    "td",   "th",     "tbody",  "thead",    "caption",    "b",         "i",     "em",
    "font", "a",      "html",   "head",     "body",       "svg",       "g",     "path",
    "math", "mi",     "select", "option",   "optgroup",   "dl",        "dt",    "dd",
    "h1",   "h2",     "pre",    "form",     "foo",        "my-widget", "br",    "img",
    "hr",   "script", "title",  "noscript", "blockquote", "center",    "nobr",  "section"};

// A page built from the input two bytes at a time: the first picks what to
// write, the second which element. Tags are always well formed and every
// element starts with text, as on real pages, so the page exercises how
// elements nest and end rather than how broken tags read or which empty
// elements the parser drops.
std::string PageFromBytes(const std::uint8_t* data, std::size_t size) {
    std::string page;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const std::string name(kPageElements[data[i + 1] % kPageElements.size()]);
        const std::array<std::string, 6> pieces = {"<" + name + ">t ",
                                                   "</" + name + ">",
                                                   "<" + name + "/>",
                                                   "<a href=\"" + std::to_string(i) + "\">x</a>",
                                                   "t ",
                                                   "<" + name + " class=\"c\">t "};
        page += pieces[data[i] % pieces.size()];
    }
    return page;
}

} // namespace

void FuzzGuardedParse(const std::uint8_t* data, std::size_t size) {
    const std::string page = PageFromBytes(data, size);
    const PageSummary guarded = SummarizePage(page, kFuzzNestingLimit);
    const ParsedPage plain = ParsePage(page);
    // A page the parser goes round in circles on has no plain parse to match.
    if (plain.complete && plain.depth < kFuzzNestingLimit) {
        Require(guarded.anchors == plain.anchors,
                "a page nested less deeply than the limit keeps its anchors");
        Require(guarded.robots == plain.robots,
                "a page nested less deeply than the limit keeps its robots tags");
    }
}

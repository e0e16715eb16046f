#include "engine/NestingGuard.h"

#include "core/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Tag {
    std::size_t begin = 0; // position of '<'
    std::size_t end = 0;   // one past '>'
    bool closing = false;
    bool selfClosing = false; // written as <name ... />
    std::string name;         // lower case
};

constexpr std::array<std::string_view, 6> kRawTextElements = {"script", "style", "textarea",
                                                              "title",  "xmp",   "plaintext"};

// Elements that never hold content add no depth and are always kept. An
// anchor is kept too: the parser closes an open anchor when the next one
// starts, so anchors never nest.
constexpr std::array<std::string_view, 22> kVoidElements = {
    "a",      "area",  "base",   "basefont", "bgsound", "br",     "col",  "embed",
    "frame",  "hr",    "img",    "input",    "isindex", "keygen", "link", "meta",
    "nextid", "param", "source", "spacer",   "track",   "wbr"};

// The elements the parser knows. It drops any other start and end tag,
// keeping the content, unless it is inside svg or math markup, where every
// element is kept as written.
const std::unordered_set<std::string_view> kKnownElements = {
    "a",        "abbr",       "acronym",  "address",    "applet",    "area",     "article",
    "aside",    "audio",      "b",        "base",       "basefont",  "bdi",      "bdo",
    "bgsound",  "big",        "blink",    "blockquote", "body",      "br",       "button",
    "canvas",   "caption",    "center",   "cite",       "code",      "col",      "colgroup",
    "command",  "comment",    "datalist", "dd",         "del",       "details",  "dfn",
    "dialog",   "dir",        "div",      "dl",         "dt",        "em",       "embed",
    "fieldset", "figcaption", "figure",   "font",       "footer",    "form",     "frame",
    "frameset", "h1",         "h2",       "h3",         "h4",        "h5",       "h6",
    "head",     "header",     "hgroup",   "hr",         "html",      "i",        "iframe",
    "ilayer",   "img",        "input",    "ins",        "isindex",   "kbd",      "keygen",
    "label",    "layer",      "legend",   "li",         "link",      "listing",  "main",
    "map",      "mark",       "marquee",  "math",       "menu",      "menuitem", "meta",
    "meter",    "multicol",   "nav",      "nextid",     "nobr",      "noembed",  "noframes",
    "nolayer",  "nosave",     "noscript", "object",     "ol",        "optgroup", "option",
    "output",   "p",          "param",    "picture",    "plaintext", "pre",      "progress",
    "q",        "rb",         "rbc",      "rp",         "rt",        "rtc",      "ruby",
    "s",        "samp",       "script",   "section",    "select",    "server",   "servlet",
    "small",    "source",     "spacer",   "span",       "strike",    "strong",   "style",
    "sub",      "summary",    "sup",      "svg",        "table",     "tbody",    "td",
    "template", "textarea",   "tfoot",    "th",         "thead",     "time",     "title",
    "tr",       "track",      "tt",       "u",          "ul",        "var",      "video",
    "wbr",      "xmp"};

constexpr std::array<std::string_view, 2> kForeignRoots = {"svg", "math"};

// The parser builds each of these once, at the top, whatever the page
// writes: they add no depth and are never removed.
constexpr std::array<std::string_view, 3> kDocumentElements = {"html", "head", "body"};

// Never removed: they decide where the body is or what counts as markup
// (a select keeps only its options, an option only text).
constexpr std::array<std::string_view, 8> kStructuralElements = {
    "frameset", "noframes", "noscript", "template", "select", "optgroup", "option", "datalist"};

using Names = std::vector<std::string_view>;

const Names kCellEnders = {"td", "th", "tr", "tbody", "thead", "tfoot"};
const Names kRowEnders = {"tr", "tbody", "thead", "tfoot"};
const Names kParagraphEnders = {
    "address", "article", "aside",   "blockquote", "center",   "details",    "dialog", "dir",
    "div",     "dl",      "dd",      "dt",         "fieldset", "figcaption", "figure", "footer",
    "form",    "h1",      "h2",      "h3",         "h4",       "h5",         "h6",     "header",
    "hgroup",  "hr",      "li",      "listing",    "main",     "menu",       "nav",    "ol",
    "p",       "pre",     "section", "table",      "ul",       "xmp"};
// Text-level elements a paragraph may hold: a block that starts inside
// them still ends the paragraph.
const Names kPhrasing = {"abbr",  "b",    "bdi",    "bdo",    "big",  "cite", "code", "dfn", "em",
                         "font",  "i",    "kbd",    "label",  "mark", "nobr", "q",    "s",   "samp",
                         "small", "span", "strike", "strong", "sub",  "sup",  "tt",   "u",   "var"};

// What a cell holds that a table's next part ends on its way to the cell:
// text-level elements and those read as text (paragraphs, headings). Any
// other block keeps the cell open, and the part starts a new table in it;
// rows and sections are likewise reached only through what is ended in them.
const Names kEndedInCells = [] {
    Names names = kPhrasing;
    names.insert(names.end(), {"p", "h1", "h2", "h3", "h4", "h5", "h6"});
    return names;
}();
const Names kEndedInRows = [] {
    Names names = kEndedInCells;
    names.insert(names.end(), {"td", "th"});
    return names;
}();
const Names kEndedInSections = [] {
    Names names = kEndedInRows;
    names.push_back("tr");
    return names;
}();

// An open element that later start tags end without its end tag, as the
// parser ends it: which start tags end it, and which open elements it is
// not looked for beyond (an empty list: any), or else the only open elements
// it is looked for through.
struct ImplicitEnd {
    std::string_view element;
    Names endedBy;
    Names boundaries;
    const Names* through = nullptr;
};

const std::array<ImplicitEnd, 19> kImplicitEnds = {{
    {"p", kParagraphEnders, {}, &kPhrasing},
    {"h1", kParagraphEnders, {}, &kPhrasing},
    {"h2", kParagraphEnders, {}, &kPhrasing},
    {"h3", kParagraphEnders, {}, &kPhrasing},
    {"h4", kParagraphEnders, {}, &kPhrasing},
    {"h5", kParagraphEnders, {}, &kPhrasing},
    {"h6", kParagraphEnders, {}, &kPhrasing},
    {"li", {"li"}, {"ul", "ol", "menu", "dir"}},
    {"dt", {"dt", "dd"}, {"dl"}},
    {"dd", {"dt", "dd"}, {"dl"}},
    {"td", kCellEnders, {}, &kEndedInCells},
    {"th", kCellEnders, {}, &kEndedInCells},
    {"tr", kRowEnders, {}, &kEndedInRows},
    {"thead", {"tbody", "thead", "tfoot"}, {}, &kEndedInSections},
    {"tbody", {"tbody", "thead", "tfoot"}, {}, &kEndedInSections},
    {"tfoot", {"tbody", "thead", "tfoot"}, {}, &kEndedInSections},
    {"caption", {"caption", "colgroup", "tbody", "thead", "tfoot", "tr", "td", "th"}, {"table"}},
    {"option", {"option", "optgroup"}, {"select"}},
    {"optgroup", {"optgroup"}, {"select"}},
}};

const Names kListItems = {"li", "dt", "dd"};
const Names kTableParts = {"table", "caption", "colgroup", "tbody", "thead",
                           "tfoot", "tr",      "td",       "th"};
const Names kTableSections = {"colgroup", "tbody", "thead", "tfoot"};

// How far below the innermost open element an implicitly ended one is
// looked for; enough for real pages, and it keeps a hostile one linear.
constexpr std::size_t kImplicitEndReach = 16;

bool Contains(const Names& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t FindCaseless(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + needle.size() > text.size())
            return std::string_view::npos;
        bool same = true;
        for (std::size_t i = 0; i < needle.size() && same; ++i)
            same = LowerAscii(text[at + i]) == needle[i];
        if (same)
            return at;
    }
    return std::string_view::npos;
}

// One past the '>' that ends the tag starting at from, skipping quoted
// attribute values.
std::size_t TagEnd(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return text.size();
}

class TagScanner {
public:
    explicit TagScanner(std::string_view text) : m_text(text) {}

    // Finds the next start or end tag; comments, declarations and the
    // content of raw-text elements are stepped over.
    bool Next(Tag& tag) {
        while (m_pos < m_text.size()) {
            const auto* found = static_cast<const char*>(
                std::memchr(m_text.data() + m_pos, '<', m_text.size() - m_pos));
            if (!found) {
                m_pos = m_text.size();
                return false;
            }
            const std::size_t at = found - m_text.data();
            if (ReadTag(at, tag))
                return true;
        }
        return false;
    }

private:
    bool ReadTag(std::size_t at, Tag& tag) {
        const std::string_view rest = m_text.substr(at);
        if (rest.starts_with("<!--")) {
            const std::size_t close = m_text.find("-->", at + 4);
            m_pos = close == std::string_view::npos ? m_text.size() : close + 3;
            return false;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            m_pos = TagEnd(m_text, at + 2);
            return false;
        }
        const bool closing = rest.size() > 1 && rest[1] == '/';
        const std::size_t nameAt = at + (closing ? 2 : 1);
        if (nameAt >= m_text.size() || !IsAsciiAlpha(m_text[nameAt])) {
            m_pos = at + 1;
            return false;
        }
        std::size_t nameEnd = nameAt;
        while (nameEnd < m_text.size() && (IsAsciiAlpha(m_text[nameEnd]) ||
                                           (m_text[nameEnd] >= '0' && m_text[nameEnd] <= '9')))
            ++nameEnd;
        tag.begin = at;
        tag.closing = closing;
        tag.name.assign(m_text.substr(nameAt, nameEnd - nameAt));
        for (char& c : tag.name)
            c = LowerAscii(c);
        tag.end = TagEnd(m_text, nameEnd);
        tag.selfClosing =
            tag.end >= nameEnd + 2 && m_text[tag.end - 1] == '>' && m_text[tag.end - 2] == '/';
        m_pos = tag.end;
        if (!closing && Contains(kRawTextElements, tag.name))
            SkipRawText(tag.name);
        return true;
    }

    void SkipRawText(const std::string& name) {
        const std::size_t close = FindCaseless(m_text, "</" + name, m_pos);
        m_pos = close == std::string_view::npos ? m_text.size() : close;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Follows the nesting depth the parser will build: the elements open at
// each point, each kept or left out.
class DepthTracker {
public:
    explicit DepthTracker(std::size_t maxDepth) : m_maxDepth(maxDepth) {}

    // Returns false for a tag that goes beyond the maximum depth and is to
    // be left out.
    bool Keep(const Tag& tag) {
        if (Contains(kVoidElements, tag.name) || Contains(kRawTextElements, tag.name) ||
            Contains(kDocumentElements, tag.name))
            return true;
        if (!kKnownElements.contains(tag.name) && m_foreign == 0)
            return true; // dropped by the parser: it nests nothing
        if (tag.closing)
            return KeepEnd(NameId(tag.name));
        if (tag.name != "table" && Contains(kTableParts, tag.name))
            EndForTablePart();
        EndImplicitly(tag.name);
        // The parser drops a table's section outside a table, and it nests
        // nothing; pushed, it would hide the cell or list below it.
        if (Contains(kTableSections, tag.name) && m_openCount[NameId("table")] == 0)
            return true;
        if (tag.selfClosing) {
            MarkListInCell(tag.name); // the list opens all the same
            return true;
        }
        // Text-level elements open around a block end there and are opened
        // again inside it: the block stands where they stand.
        std::vector<Open> moved;
        if (m_foreign == 0 && !Contains(kPhrasing, tag.name))
            moved = TakePhrasing();
        const std::size_t excluded = m_foreign == 0 ? ExcludedByListInCell(tag.name) : 0;
        // The outermost svg or math element decides whether its content is
        // read as markup of its own.
        const bool keep =
            m_depth - WeightOfTop(excluded) < static_cast<std::ptrdiff_t>(m_maxDepth) ||
            Contains(kStructuralElements, tag.name) ||
            (m_foreign == 0 && Contains(kForeignRoots, tag.name));
        if (!keep)
            Restore(moved); // the parser never sees the block
        for (std::size_t i = keep ? excluded : 0; i > 0; --i)
            Pop();
        if (keep)
            MarkListInCell(tag.name);
        Push(NameId(tag.name), keep);
        if (keep)
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                Push(it->name, it->kept);
        return keep;
    }

private:
    struct Open {
        std::uint32_t name;
        bool kept;
        std::ptrdiff_t weight;    // the depth it adds, below 0 for one moved out of a table
        std::ptrdiff_t tablePart; // index of the innermost table part open at or below it, or -1
        bool listInCell = false;  // a cell in which a list item started
    };

    static bool IsCell(std::string_view element) { return element == "td" || element == "th"; }

    // A list item written straight into a cell opens a list in which blocks
    // do not nest, up to the next cell: each block start ends the blocks
    // open in that list, and those of a table in it. How many open elements
    // such a block start ends.
    std::size_t ExcludedByListInCell(std::string_view starting) const {
        if (!Contains(kParagraphEnders, starting) || Contains(kListItems, starting))
            return 0;
        const std::size_t reach = std::min(m_open.size(), kImplicitEndReach);
        for (std::size_t i = 1; i <= reach; ++i) {
            const Open& open = m_open[m_open.size() - i];
            const std::string_view name = m_names[open.name];
            if (IsCell(name))
                return open.listInCell ? i - 1 : 0;
        }
        return 0;
    }

    void MarkListInCell(std::string_view starting) {
        if (Contains(kListItems, starting) && !m_open.empty() &&
            IsCell(m_names[m_open.back().name]))
            m_open.back().listInCell = true;
    }

    std::ptrdiff_t WeightOfTop(std::size_t count) const {
        std::ptrdiff_t weight = 0;
        for (std::size_t i = 1; i <= count; ++i)
            weight += m_open[m_open.size() - i].weight;
        return weight;
    }

    void Push(std::uint32_t name, bool kept) {
        const std::string_view element = m_names[name];
        const std::ptrdiff_t weight = kept ? Weight(element) : 0;
        const std::ptrdiff_t tablePart = Contains(kTableParts, element)
                                             ? static_cast<std::ptrdiff_t>(m_open.size())
                                         : m_open.empty() ? -1
                                                          : m_open.back().tablePart;
        m_open.push_back({name, kept, weight, tablePart, false});
        ++m_openCount[name];
        m_depth += weight;
        m_foreign += Contains(kForeignRoots, element) ? 1 : 0;
    }

    // Ends the text-level elements open at the top, innermost first, when
    // there are no more of them than a block start looks at.
    std::vector<Open> TakePhrasing() {
        std::size_t count = 0;
        while (count < m_open.size() &&
               Contains(kPhrasing, m_names[m_open[m_open.size() - 1 - count].name])) {
            if (++count > kImplicitEndReach)
                return {};
        }
        std::vector<Open> taken(m_open.end() - static_cast<std::ptrdiff_t>(count), m_open.end());
        std::ranges::reverse(taken);
        for (; count > 0; --count)
            Pop();
        return taken;
    }

    // Puts back elements as TakePhrasing took them.
    void Restore(const std::vector<Open>& taken) {
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            m_open.push_back(*it);
            ++m_openCount[it->name];
            m_depth += it->weight;
        }
    }

    // What a table's part (other than a table) ends when it starts: content
    // moved out of a table is parsed until the table's next part starts,
    // which ends it all and goes back into the table; and text-level elements
    // never hold a table's part, whether it is kept or dropped.
    void EndForTablePart() {
        if (!m_open.empty() && m_open.back().tablePart >= 0) {
            const std::size_t part = static_cast<std::size_t>(m_open.back().tablePart);
            const std::string_view open = m_names[m_open[part].name];
            if (open != "td" && open != "th" && open != "caption")
                while (m_open.size() > part + 1)
                    Pop();
        }
        while (!m_open.empty() && Contains(kPhrasing, m_names[m_open.back().name]))
            Pop();
    }

    // Anything but a table's own parts written between its rows is moved
    // out in front of the table, to the depth the table stands at.
    std::ptrdiff_t Weight(std::string_view element) {
        if (element != "table" && Contains(kTableParts, element))
            return 1;
        return 1 - TableLevelsAround();
    }

    // How far above the level its table stands at an element starts when it
    // starts between rows: the table's own level and those its parts open
    // inside it; 0 when it starts anywhere else (a cell or caption holds
    // it). A table that was itself moved out adds no depth of its own, yet
    // its content is still one level below where it stands.
    std::ptrdiff_t TableLevelsAround() const {
        std::ptrdiff_t levels = 0;
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
            const std::string_view open = m_names[it->name];
            if (!Contains(kTableParts, open) || open == "td" || open == "th" || open == "caption")
                return 0;
            if (open == "table")
                return levels + 1;
            levels += it->weight;
        }
        return 0;
    }

    // An end tag ends its element and every element opened inside it; one
    // whose element is not open is left for the parser to ignore.
    bool KeepEnd(std::uint32_t name) {
        if (m_openCount[name] == 0)
            return true;
        while (m_open.back().name != name)
            Pop();
        const bool kept = m_open.back().kept;
        Pop();
        return kept;
    }

    // A start tag first ends the open elements the parser ends for it: the
    // nearest element it ends implicitly and everything opened inside that.
    void EndImplicitly(std::string_view starting) {
        std::size_t count = 0;
        for (const ImplicitEnd& rule : kImplicitEnds)
            if (Contains(rule.endedBy, starting))
                count = std::max(count, OpenUpTo(rule));
        for (; count > 0; --count)
            Pop();
    }

    // How many open elements, counted from the innermost, reach down to the
    // rule's element; 0 when it is not open within reach.
    std::size_t OpenUpTo(const ImplicitEnd& rule) const {
        const std::size_t reach = std::min(m_open.size(), kImplicitEndReach);
        for (std::size_t i = 1; i <= reach; ++i) {
            const std::string_view open = m_names[m_open[m_open.size() - i].name];
            if (open == rule.element)
                return i;
            const bool boundary =
                rule.through ? !Contains(*rule.through, open) : Contains(rule.boundaries, open);
            if (boundary)
                return 0;
        }
        return 0;
    }

    void Pop() {
        m_foreign -= Contains(kForeignRoots, m_names[m_open.back().name]) ? 1 : 0;
        --m_openCount[m_open.back().name];
        m_depth -= m_open.back().weight;
        m_open.pop_back();
    }

    std::uint32_t NameId(const std::string& name) {
        const auto [it, added] =
            m_ids.try_emplace(name, static_cast<std::uint32_t>(m_names.size()));
        if (added) {
            m_names.push_back(name);
            m_openCount.push_back(0);
        }
        return it->second;
    }

    std::size_t m_maxDepth;
    std::ptrdiff_t m_depth = 0; // depth of the kept elements open
    std::size_t m_foreign = 0;  // svg and math elements open
    std::vector<Open> m_open;
    std::vector<std::size_t> m_openCount; // by name id
    std::deque<std::string> m_names;      // by name id; a deque, so views of names stay valid
    std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> m_ids;
};

} // namespace

std::optional<std::string> FlattenDeepNesting(std::string_view page, std::size_t maxDepth) {
    std::vector<std::pair<std::size_t, std::size_t>> dropped; // [begin, end) of left-out tags
    DepthTracker depth(maxDepth);
    TagScanner scanner(page);
    Tag tag;
    while (scanner.Next(tag)) {
        if (!depth.Keep(tag))
            dropped.emplace_back(tag.begin, tag.end);
    }
    if (dropped.empty())
        return std::nullopt;

    std::string flat;
    flat.reserve(page.size());
    std::size_t copied = 0;
    for (const auto& [begin, end] : dropped) {
        flat.append(page.substr(copied, begin - copied));
        copied = end;
    }
    flat.append(page.substr(copied));
    return flat;
}

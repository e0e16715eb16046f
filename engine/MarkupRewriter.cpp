#include "engine/MarkupRewriter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// How far up the open foreign elements an end tag is matched; past that it
// ends the foreign content, so that a page of many thousand open elements
// costs no more than a page of a few.
constexpr std::size_t kSearchDepth = 256;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAlnum(char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != lower[i])
            return false;
    return true;
}

bool StartsWithLower(std::string_view text, std::size_t at, std::string_view lower) {
    return at + lower.size() <= text.size() && EqualsLower(text.substr(at, lower.size()), lower);
}

// A name libtidy reads as the browser does: letters, digits and - _ : .
bool IsPlainName(std::string_view name) {
    for (const char c : name)
        if (!IsAlnum(c) && c != '-' && c != '_' && c != ':' && c != '.')
            return false;
    return !name.empty();
}

template <std::size_t N> bool OneOf(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The start tags that end SVG or MathML content.
constexpr std::string_view kBreakout[] = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

// Start tags after which a browser no longer takes a frameset for the page.
constexpr std::string_view kEndFramesetOk[] = {
    "pre",    "listing",  "li",   "dd",     "dt",     "button", "applet", "marquee",
    "object", "table",    "area", "br",     "embed",  "img",    "keygen", "wbr",
    "hr",     "textarea", "xmp",  "iframe", "select", "body"};

// Elements the head holds; any other start tag ends it.
constexpr std::string_view kHeadContent[] = {"html",     "head",     "meta",    "link",  "base",
                                             "basefont", "bgsound",  "title",   "style", "script",
                                             "noscript", "template", "noframes"};

constexpr std::string_view kTableParts[] = {"caption", "col", "colgroup", "tbody", "td",
                                            "tfoot",   "th",  "thead",    "tr"};

constexpr std::string_view kVoid[] = {"area",  "base",   "br",    "col",  "embed",
                                      "hr",    "img",    "input", "link", "meta",
                                      "param", "source", "track", "wbr",  "keygen"};

// HTML elements an end tag met in SVG or MathML is taken to end: the ones
// that hold others (not <body> and <html>, whose end tags leave the
// elements open).
constexpr std::string_view kContainers[] = {
    "a",       "address", "applet", "article", "aside",    "b",          "big",     "blockquote",
    "button",  "caption", "center", "code",    "dd",       "details",    "dialog",  "dir",
    "div",     "dl",      "dt",     "em",      "fieldset", "figcaption", "figure",  "font",
    "footer",  "form",    "h1",     "h2",      "h3",       "h4",         "h5",      "h6",
    "header",  "hgroup",  "i",      "label",   "li",       "listing",    "main",    "marquee",
    "menu",    "nav",     "nobr",   "object",  "ol",       "pre",        "s",       "search",
    "section", "small",   "span",   "strike",  "strong",   "sub",        "summary", "sup",
    "table",   "tbody",   "td",     "tfoot",   "th",       "thead",      "tr",      "tt",
    "u",       "ul",      "var"};

// Elements whose content the tokenizer reads as text up to their end tag.
constexpr std::string_view kEscaped[] = {"title",   "textarea", "xmp",
                                         "noembed", "noframes", "iframe"};
constexpr std::string_view kDroppedContent[] = {"script", "style"};

// Where the end tag of name (lower case) starts, from from on; npos when none.
std::size_t FindEndTag(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos;
         at = text.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        if (!StartsWithLower(text, at + 2, name))
            continue;
        if (after == text.size() || IsSpace(text[after]) || text[after] == '/' ||
            text[after] == '>')
            return at;
    }
    return std::string_view::npos;
}

// One past the ">" that ends an end tag starting at at (attributes and all).
std::size_t EndOfEndTag(std::string_view text, std::size_t at) {
    const std::size_t close = text.find('>', at);
    return close == std::string_view::npos ? text.size() : close + 1;
}

} // namespace

MarkupRewriter::MarkupRewriter(std::string_view text)
    : m_text(text), m_hasZero(text.find('\0') != std::string_view::npos) {}

MarkupRewriter::Result MarkupRewriter::Rewrite(std::string_view text) {
    MarkupRewriter rewriter(text);
    rewriter.Run();
    if (rewriter.m_out)
        rewriter.AppendSource(rewriter.m_copied, text.size());
    return {std::move(rewriter.m_out), rewriter.m_frameset};
}

void MarkupRewriter::AppendSource(std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    if (!m_hasZero) {
        m_out->append(m_text.substr(from, to - from));
        return;
    }
    for (std::size_t i = from; i < to; ++i) {
        if (m_text[i] == '\0')
            *m_out += kReplacement;
        else
            *m_out += m_text[i];
    }
}

void MarkupRewriter::Replace(std::size_t from, std::size_t to, std::string_view with) {
    if (Suppressed() || from < m_copied)
        return;
    if (!m_out)
        m_out.emplace().reserve(m_text.size() + m_text.size() / 16 + 64);
    AppendSource(m_copied, from);
    m_out->append(with);
    m_copied = to;
}

void MarkupRewriter::Run() {
    const std::size_t n = m_text.size();
    while (m_pos < n && !m_done) {
        std::size_t next = m_text.find('<', m_pos);
        if (m_hasZero) {
            const std::size_t zero = m_text.find('\0', m_pos);
            next = std::min(next, zero);
        }
        if (next == std::string_view::npos)
            next = n;
        Text(m_pos, next);
        if (next >= n)
            break;
        if (m_text[next] == '\0') {
            // Ignored in HTML text; in SVG or MathML it is U+FFFD.
            const bool foreign = !m_open.empty() && m_open.back().kind == Kind::Foreign &&
                                 !m_open.back().integration;
            Replace(next, next + 1, foreign ? kReplacement : "");
            m_pos = next + 1;
            continue;
        }
        Markup(next);
    }
    if (Suppressed()) {
        m_templates = 0; // an open template holds the rest of the page
        Replace(m_suppressFrom, n, "");
    }
}

void MarkupRewriter::Text(std::size_t from, std::size_t to) {
    if (Suppressed() || (!m_framesetOk && !m_inHead))
        return;
    for (std::size_t i = from; i < to; ++i)
        if (!IsSpace(m_text[i])) {
            m_framesetOk = false;
            m_inHead = false;
            return;
        }
}

void MarkupRewriter::Markup(std::size_t lt) {
    const std::size_t n = m_text.size();
    const char next = lt + 1 < n ? m_text[lt + 1] : '\0';
    if (next == '!') {
        if (m_text.compare(lt, 4, "<!--") == 0)
            return Comment(lt);
        if (StartsWithLower(m_text, lt + 2, "doctype"))
            return Doctype(lt);
        if (m_text.compare(lt, 9, "<![CDATA[") == 0 && !m_open.empty() &&
            m_open.back().kind == Kind::Foreign && !m_open.back().integration) {
            const std::size_t close = m_text.find("]]>", lt + 9);
            const std::size_t end = close == std::string_view::npos ? n : close;
            std::string text;
            for (std::size_t i = lt + 9; i < end; ++i) {
                if (m_text[i] == '<')
                    text += "&lt;";
                else if (m_text[i] == '&')
                    text += "&amp;";
                else
                    text += m_text[i];
            }
            Text(lt + 9, end);
            Replace(lt, close == std::string_view::npos ? n : close + 3, text);
            m_pos = close == std::string_view::npos ? n : close + 3;
            return;
        }
        return BogusComment(lt, lt + 2);
    }
    if (next == '?')
        return BogusComment(lt, lt + 1);
    Tag tag;
    if (next == '/') {
        if (lt + 2 >= n) {
            Replace(lt, n, "&lt;/");
            m_pos = n;
            return;
        }
        if (m_text[lt + 2] == '>') {
            Replace(lt, lt + 3, "");
            m_pos = lt + 3;
            return;
        }
        if (!IsAlpha(m_text[lt + 2]))
            return BogusComment(lt, lt + 2);
        if (!ScanTag(lt, true, tag)) {
            Replace(lt, n, ""); // cut off by the page's end
            m_pos = n;
            return;
        }
        m_pos = tag.end;
        if (!IsPlainName(tag.rawName))
            return Drop(tag);
        if (InForeign(tag) && ForeignEnd(tag))
            return;
        return HtmlEnd(tag);
    }
    if (!IsAlpha(next)) {
        Replace(lt, lt + 1, "&lt;");
        m_pos = lt + 1;
        return;
    }
    if (!ScanTag(lt, false, tag)) {
        Replace(lt, n, "");
        m_pos = n;
        return;
    }
    m_pos = tag.end;
    if (!IsPlainName(tag.rawName))
        return Drop(tag); // no element libtidy would build alike
    if (InForeign(tag)) {
        if (!BreaksOut(tag))
            return ForeignStart(tag);
        PopForeign();
    }
    HtmlStart(tag);
}

// A comment ends at "-->" or "--!>", or at once as "<!-->" or "<!--->"; one
// a browser ends otherwise than libtidy does is dropped.
void MarkupRewriter::Comment(std::size_t lt) {
    const std::size_t n = m_text.size();
    std::size_t end = n;
    bool plain = false;
    if (m_text.compare(lt + 4, 1, ">") == 0) {
        end = lt + 5;
    } else if (m_text.compare(lt + 4, 2, "->") == 0) {
        end = lt + 6;
    } else {
        for (std::size_t close = m_text.find('>', lt + 4); close != std::string_view::npos;
             close = m_text.find('>', close + 1)) {
            if (close >= lt + 6 && m_text.compare(close - 2, 2, "--") == 0) {
                end = close + 1;
                const std::string_view body = m_text.substr(lt + 4, close - 2 - (lt + 4));
                plain = body.find("--") == std::string_view::npos && !body.ends_with('-');
                break;
            }
            if (close >= lt + 7 && m_text.compare(close - 3, 3, "--!") == 0) {
                end = close + 1;
                break;
            }
        }
    }
    if (!plain)
        Replace(lt, end, "");
    m_pos = end;
}

// A doctype ends at its first ">"; one with quotes libtidy would read past
// it is written plainly.
void MarkupRewriter::Doctype(std::size_t lt) {
    const std::size_t close = m_text.find('>', lt);
    if (close == std::string_view::npos) {
        Replace(lt, m_text.size(), "");
        m_pos = m_text.size();
        return;
    }
    bool plain = true;
    char quote = 0;
    for (std::size_t i = lt + 9; i < close; ++i) {
        const char c = m_text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            plain = plain && IsSpace(m_text[i - 1]);
        }
    }
    plain = plain && !quote;
    if (!plain || m_seenMarkup)
        Replace(lt, close + 1, m_seenMarkup ? "" : "<!DOCTYPE html>");
    m_pos = close + 1;
}

void MarkupRewriter::BogusComment(std::size_t lt, std::size_t from) {
    const std::size_t close = m_text.find('>', from);
    const std::size_t end = close == std::string_view::npos ? m_text.size() : close + 1;
    Replace(lt, end, "");
    m_pos = end;
}

// Reads a tag as a browser's tokenizer does, attributes and all, into tag
// and m_attributes; false when the page ends inside it.
bool MarkupRewriter::ScanTag(std::size_t lt, bool endTag, Tag& tag) {
    const std::string_view t = m_text;
    const std::size_t n = t.size();
    std::size_t i = lt + (endTag ? 2 : 1);
    const std::size_t nameStart = i;
    while (i < n && !IsSpace(t[i]) && t[i] != '/' && t[i] != '>')
        ++i;
    tag.begin = lt;
    tag.endTag = endTag;
    tag.rawName = t.substr(nameStart, i - nameStart);
    tag.name.assign(tag.rawName);
    for (char& c : tag.name)
        c = Lower(c);
    m_attributes.clear();
    while (true) {
        while (i < n && (IsSpace(t[i]) || t[i] == '/')) {
            if (t[i] == '/' && i + 1 < n && t[i + 1] == '>')
                tag.selfClosing = true;
            ++i;
        }
        if (i >= n)
            return false;
        if (t[i] == '>') {
            tag.end = i + 1;
            return true;
        }
        Attribute attribute;
        const std::size_t nameAt = i++;
        while (i < n && !IsSpace(t[i]) && t[i] != '/' && t[i] != '>' && t[i] != '=')
            ++i;
        attribute.name = t.substr(nameAt, i - nameAt);
        std::size_t afterName = i;
        while (afterName < n && IsSpace(t[afterName]))
            ++afterName;
        if (afterName < n && t[afterName] == '=') {
            i = afterName + 1;
            while (i < n && IsSpace(t[i]))
                ++i;
            if (i >= n)
                return false;
            attribute.hasValue = true;
            if (t[i] == '"' || t[i] == '\'') {
                const std::size_t close = t.find(t[i], i + 1);
                if (close == std::string_view::npos)
                    return false;
                attribute.value = t.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t valueAt = i;
                while (i < n && !IsSpace(t[i]) && t[i] != '>')
                    ++i;
                attribute.value = t.substr(valueAt, i - valueAt);
            }
        }
        if (!endTag)
            m_attributes.push_back(attribute);
    }
}

// The tag as libtidy reads it as the browser read it, in m_canonical;
// false when that is the tag as written.
bool MarkupRewriter::CanonicalTag(const Tag& tag) {
    std::string& out = m_canonical;
    out.clear();
    out += tag.endTag ? "</" : "<";
    out += tag.rawName;
    for (const Attribute& attribute : m_attributes) {
        if (!IsPlainName(attribute.name))
            continue; // no link is read from it
        out += ' ';
        out += attribute.name;
        if (!attribute.hasValue)
            continue;
        out += "=\"";
        const std::string_view value = attribute.value;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\0':
                out += kReplacement;
                break;
            case '&': {
                // A browser leaves "&name=" in a value as it is (an address's
                // query); libtidy would read a character reference.
                std::size_t j = i + 1;
                while (j < value.size() && IsAlnum(value[j]))
                    ++j;
                out += j > i + 1 && j < value.size() && value[j] == '=' ? "&amp;" : "&";
                break;
            }
            default:
                out += c;
            }
        }
        out += '"';
    }
    if (tag.selfClosing)
        out += '/';
    out += '>';
    return m_text.substr(tag.begin, tag.end - tag.begin) != std::string_view(out);
}

void MarkupRewriter::Emit(const Tag& tag, std::string_view before) {
    m_seenMarkup = true;
    if (Suppressed())
        return;
    const bool changed = CanonicalTag(tag);
    if (!changed && before.empty())
        return;
    if (before.empty()) {
        Replace(tag.begin, tag.end, m_canonical);
        return;
    }
    std::string both(before);
    both += m_canonical;
    Replace(tag.begin, tag.end, both);
}

// Whether the tag is read by the foreign-content rules: the current element
// is SVG or MathML and no integration point that takes the tag as HTML.
bool MarkupRewriter::InForeign(const Tag& tag) const {
    if (m_open.empty() || m_open.back().kind != Kind::Foreign)
        return false;
    const Frame& current = m_open.back();
    if (!current.integration)
        return true;
    if (tag.endTag)
        return true; // matched against the foreign elements first
    // A MathML text integration point reads these two as MathML.
    return current.space == Space::Math && current.name != "annotation-xml" &&
           (tag.name == "mglyph" || tag.name == "malignmark");
}

bool MarkupRewriter::BreaksOut(const Tag& tag) const {
    if (OneOf(tag.name, kBreakout))
        return true;
    if (tag.name != "font")
        return false;
    for (const Attribute& attribute : m_attributes)
        if (EqualsLower(attribute.name, "color") || EqualsLower(attribute.name, "face") ||
            EqualsLower(attribute.name, "size"))
            return true;
    return false;
}

// Back to HTML: the foreign elements above the nearest integration point or
// HTML element are closed.
void MarkupRewriter::PopForeign() {
    while (!m_open.empty() && m_open.back().kind == Kind::Foreign && !m_open.back().integration)
        m_open.pop_back();
}

void MarkupRewriter::ForeignStart(const Tag& tag) {
    m_seenMarkup = true;
    const Frame& current = m_open.back();
    Space space = current.space;
    if (current.space == Space::Math && current.name == "annotation-xml" && tag.name == "svg")
        space = Space::Svg;
    Drop(tag);
    if (tag.selfClosing)
        return;
    Frame frame{Kind::Foreign, space, tag.name};
    if (space == Space::Svg) {
        frame.integration =
            tag.name == "foreignobject" || tag.name == "desc" || tag.name == "title";
    } else if (tag.name == "annotation-xml") {
        for (const Attribute& attribute : m_attributes)
            if (EqualsLower(attribute.name, "encoding")) {
                frame.integration = EqualsLower(attribute.value, "text/html") ||
                                    EqualsLower(attribute.value, "application/xhtml+xml");
                break;
            }
    } else {
        frame.integration = tag.name == "mi" || tag.name == "mo" || tag.name == "mn" ||
                            tag.name == "ms" || tag.name == "mtext";
    }
    m_open.push_back(std::move(frame));
}

// An end tag in foreign content: it ends the foreign element of its name
// (true). "</p>" and "</br>" end the foreign content and are read as HTML
// (false). Any other is read as HTML with the foreign elements still open:
// it ends the HTML element it names below them (false) unless an
// integration point stands between, or none is open; then it is ignored
// (true).
bool MarkupRewriter::ForeignEnd(const Tag& tag) {
    if (tag.name == "p" || tag.name == "br") {
        PopForeign();
        return false;
    }
    std::size_t k = m_open.size();
    bool boundary = false;
    for (std::size_t seen = 0; k > 0 && m_open[k - 1].kind == Kind::Foreign; --k, ++seen) {
        const Frame& frame = m_open[k - 1];
        if (seen < kSearchDepth && frame.name == tag.name) {
            m_open.resize(k - 1);
            Drop(tag);
            return true;
        }
        boundary = boundary || frame.integration;
        if (seen >= kSearchDepth)
            break;
    }
    const bool tableEnd = tag.name == "table" || OneOf(tag.name, kTableParts);
    if (tag.name == "template" || (tableEnd && ForeignRootInTable())) {
        while (!m_open.empty() && m_open.back().kind == Kind::Foreign)
            m_open.pop_back();
        return false;
    }
    const bool known = k > 0 ? m_open[k - 1].kind == Kind::Html : OneOf(tag.name, kContainers);
    if (boundary || !known) {
        Drop(tag);
        return true;
    }
    while (!m_open.empty() && m_open.back().kind == Kind::Foreign)
        m_open.pop_back();
    return false;
}

// Whether the current element is inside an integration point of SVG or
// MathML: HTML there is tracked, to know where the foreign content resumes.
bool MarkupRewriter::InIntegration() const {
    for (std::size_t k = m_open.size(); k > 0; --k) {
        const Frame& frame = m_open[k - 1];
        if (frame.kind == Kind::Foreign)
            return true;
        if (frame.kind == Kind::Template)
            return false;
    }
    return false;
}

bool MarkupRewriter::ForeignRootInTable() const {
    for (std::size_t k = m_open.size(); k > 0; --k) {
        const Frame& frame = m_open[k - 1];
        if (frame.kind == Kind::Template)
            return false;
        if (frame.kind == Kind::Foreign && (k == 1 || m_open[k - 2].kind != Kind::Foreign))
            return frame.inTable;
    }
    return false;
}

void MarkupRewriter::HtmlStart(const Tag& tag) {
    const std::string& name = tag.name;
    const bool integration = InIntegration();
    if (integration && OneOf(name, kTableParts) && ForeignRootInTable()) {
        // Ends the table cell the SVG or MathML is in.
        while (!m_open.empty() && m_open.back().kind != Kind::Template)
            m_open.pop_back();
    }
    if (!OneOf(name, kHeadContent))
        m_inHead = false;
    if (OneOf(name, kEndFramesetOk))
        m_framesetOk = false;
    if (name == "input") {
        bool hidden = false;
        for (const Attribute& attribute : m_attributes)
            if (EqualsLower(attribute.name, "type"))
                hidden = EqualsLower(attribute.value, "hidden");
        m_framesetOk = m_framesetOk && hidden;
    }
    if (name == "select" || name == "input" || name == "keygen" || name == "textarea")
        m_inSelect = name == "select" && !m_inSelect; // these end an open select
    if (name == "svg" || name == "math") {
        m_seenMarkup = true;
        Drop(tag);
        if (!tag.selfClosing)
            m_open.push_back({Kind::Foreign, name == "svg" ? Space::Svg : Space::Math, name, false,
                              m_tables > 0});
        return;
    }
    if (name == "template") {
        m_seenMarkup = true;
        if (!Suppressed())
            m_suppressFrom = tag.begin;
        ++m_templates;
        m_open.push_back({Kind::Template, Space::Html, name});
        return;
    }
    if (name == "plaintext")
        return Plaintext(tag);
    if (OneOf(name, kEscaped) || OneOf(name, kDroppedContent) || name == "noscript")
        return RawText(tag);
    if (name == "frameset") {
        if (m_framesetOk && !Suppressed()) {
            m_frameset = true;
            m_done = true; // nothing after it is shown but frames
            return;
        }
        return Drop(tag);
    }
    if (m_inSelect && m_tables == 0 && OneOf(name, kTableParts))
        return Drop(tag); // a select outside a table ignores table parts
    if (name == "frame" || name == "select" || name == "option" || name == "optgroup" ||
        name == "datalist" || (name == "head" && !m_inHead))
        return Drop(tag);
    if (name == "table" && !Suppressed())
        ++m_tables;
    if (integration && !tag.selfClosing && !OneOf(name, kVoid))
        m_open.push_back({Kind::Html, Space::Html, name});
    if (name == "a" && !Suppressed()) {
        // A browser ends the open link before it starts another.
        const bool open = m_anchorOpen;
        m_anchorOpen = true;
        return Emit(tag, open ? "</a>" : "");
    }
    Emit(tag);
}

void MarkupRewriter::HtmlEnd(const Tag& tag) {
    const std::string& name = tag.name;
    if (name == "template")
        return EndTemplate(tag);
    if (InIntegration()) {
        for (std::size_t k = m_open.size(), seen = 0; k > 0 && seen < kSearchDepth; --k, ++seen) {
            const Frame& frame = m_open[k - 1];
            if (frame.kind != Kind::Html)
                break;
            if (frame.name == name) {
                m_open.resize(k - 1);
                Closed(name);
                return Emit(tag);
            }
        }
        const bool tableEnd = name == "table" || OneOf(name, kTableParts);
        if (tableEnd && ForeignRootInTable()) {
            while (!m_open.empty() && m_open.back().kind != Kind::Template)
                m_open.pop_back();
        } else {
            // What the integration point does not hold is out of reach.
            if (name == "br")
                return Emit(tag);
            if (name == "p" && !Suppressed()) {
                Replace(tag.begin, tag.end, "<p></p>");
                return;
            }
            return Drop(tag);
        }
    }
    if (Suppressed())
        return;
    if (m_inHead && name != "head" && name != "body" && name != "html" && name != "br")
        return Drop(tag); // a browser ignores it and reads on in the head
    if (name == "head" || name == "br")
        m_inHead = false;
    Closed(name);
    if (name == "select")
        m_inSelect = false;
    if (name == "select" || name == "option" || name == "optgroup" || name == "datalist" ||
        name == "frameset" || name == "frame")
        return Drop(tag);
    Emit(tag);
}

void MarkupRewriter::Closed(std::string_view name) {
    if (name == "a")
        m_anchorOpen = false;
    if (name == "table" && m_tables > 0)
        --m_tables;
}

void MarkupRewriter::EndTemplate(const Tag& tag) {
    std::size_t k = m_open.size();
    while (k > 0 && m_open[k - 1].kind != Kind::Template)
        --k;
    if (k == 0)
        return Drop(tag); // no template is open
    m_open.resize(k - 1);
    if (--m_templates == 0)
        Replace(m_suppressFrom, tag.end, "");
}

// The content up to the element's end tag is text: escaped, or dropped for
// <script>, <style> and <noscript> (which goes whole).
void MarkupRewriter::RawText(const Tag& tag) {
    m_seenMarkup = true;
    const std::string& name = tag.name;
    if (name == "xmp" || name == "iframe" || name == "textarea")
        m_framesetOk = false;
    const std::size_t content = tag.end;
    const std::size_t close = FindEndTag(m_text, content, name);
    const std::size_t end = close == std::string_view::npos ? m_text.size() : close;
    const std::size_t after = close == std::string_view::npos ? end : EndOfEndTag(m_text, close);
    m_pos = after;
    if (Suppressed())
        return;
    if (name == "noscript") {
        Replace(tag.begin, after, "");
        return;
    }
    Emit(tag);
    if (OneOf(name, kDroppedContent)) {
        if (end > content)
            Replace(content, end, "");
    } else if (m_text.substr(content, end - content).find('<') != std::string_view::npos ||
               (m_hasZero &&
                m_text.substr(content, end - content).find('\0') != std::string_view::npos)) {
        std::string text;
        text.reserve(end - content + 16);
        for (std::size_t i = content; i < end; ++i) {
            if (m_text[i] == '<')
                text += "&lt;";
            else if (m_text[i] == '\0')
                text += kReplacement;
            else
                text += m_text[i];
        }
        Replace(content, end, text);
    }
    if (close != std::string_view::npos) {
        std::string endTag = "</";
        endTag += name;
        endTag += '>';
        if (m_text.substr(close, after - close) != endTag)
            Replace(close, after, endTag);
    }
}

// After <plaintext> the page is text to its end.
void MarkupRewriter::Plaintext(const Tag& tag) {
    m_framesetOk = false;
    m_done = true;
    m_pos = m_text.size();
    if (Suppressed())
        return; // held by the open template
    Emit(tag);
    std::string text;
    for (std::size_t i = tag.end; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c == '<')
            text += "&lt;";
        else if (c == '&')
            text += "&amp;";
        else if (c == '\0')
            text += kReplacement;
        else
            text += c;
    }
    Replace(tag.end, m_text.size(), text);
}

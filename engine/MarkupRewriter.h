#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Rewrites a page's markup (UTF-8, zero bytes and all) into the markup
// libtidy reads as a browser reads the original: libtidy repairs broken
// markup its own way, and where the two part, what the check reports
// should follow the browser. One pass over the bytes, tokenized as a
// browser tokenizes them, with as much of the browser's tree building as
// decides where a link is a link:
//
// - comments end where a browser ends them ("--!>", "<!-->", "<!--->"),
//   and malformed ones, processing instructions and other bogus comments
//   are dropped; a doctype ends at its first ">"; a "<" that starts no tag
//   is text; a tag's attributes are written as a browser reads them
//   (quoted, names it would not build dropped), and a tag cut off by the
//   page's end is dropped;
// - a template's content is inert, and <noscript> is not shown with
//   scripts on: both are dropped whole; the content of <script> and
//   <style> is dropped; each "<" in <title>, <textarea>, <xmp>,
//   <noembed>, <noframes> and <iframe> is text; after <plaintext> all is
//   text;
// - SVG and MathML content is left out but for the HTML in its
//   integration points (<foreignObject>, <mi>, ...), and ends where a
//   browser breaks out of it;
// - <select>, <option> and <optgroup> tags are dropped, so that what a
//   select holds stays on the page as a browser keeps it; table parts
//   outside a table, and a frameset after the body's content, are
//   ignored as a browser ignores them;
// - an <a> still open when another starts is ended first;
// - stray end tags in the head are dropped.
//
// A zero byte in text is dropped, elsewhere it becomes U+FFFD.
class MarkupRewriter {
public:
    struct Result {
        std::optional<std::string> text; // nothing when the page is read as it is
        bool frameset = false;           // a browser makes a frameset page of it: no body
    };

    static Result Rewrite(std::string_view text);

private:
    enum class Kind { Template, Foreign, Html };
    enum class Space { Html, Svg, Math };
    struct Frame {
        Kind kind;
        Space space;
        std::string name; // lower case
        bool integration = false;
        bool inTable = false; // a foreign root started inside a table
    };
    struct Attribute {
        std::string_view name;
        std::string_view value;
        bool hasValue = false;
    };
    struct Tag {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string_view rawName;
        std::string name; // lower case
        bool endTag = false;
        bool selfClosing = false;
    };

    explicit MarkupRewriter(std::string_view text);
    void Run();

    // Output: the text is copied lazily; each change replaces a range.
    void Replace(std::size_t from, std::size_t to, std::string_view with);
    void AppendSource(std::size_t from, std::size_t to);
    bool Suppressed() const { return m_templates > 0; }

    void Text(std::size_t from, std::size_t to);
    void Markup(std::size_t lt);
    void Comment(std::size_t lt);
    void Doctype(std::size_t lt);
    void BogusComment(std::size_t lt, std::size_t from);
    bool ScanTag(std::size_t lt, bool endTag, Tag& tag);
    bool CanonicalTag(const Tag& tag);
    void Emit(const Tag& tag, std::string_view before = {});
    void Drop(const Tag& tag) { Replace(tag.begin, tag.end, ""); }

    bool InForeign(const Tag& tag) const;
    bool BreaksOut(const Tag& tag) const;
    void PopForeign();
    void ForeignStart(const Tag& tag);
    bool ForeignEnd(const Tag& tag);
    void HtmlStart(const Tag& tag);
    void HtmlEnd(const Tag& tag);
    bool InIntegration() const;
    bool ForeignRootInTable() const;
    void RawText(const Tag& tag);
    void Plaintext(const Tag& tag);
    void EndTemplate(const Tag& tag);
    void Closed(std::string_view name); // an end tag read as HTML

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::optional<std::string> m_out;
    std::size_t m_copied = 0;
    bool m_hasZero = false;
    bool m_done = false;

    std::vector<Frame> m_open;
    std::vector<Attribute> m_attributes;
    std::string m_canonical;
    int m_templates = 0;
    std::size_t m_suppressFrom = 0;
    std::size_t m_tables = 0;
    bool m_framesetOk = true;
    bool m_frameset = false;
    bool m_inHead = true;
    bool m_anchorOpen = false;
    bool m_inSelect = false;
    bool m_seenMarkup = false;
};

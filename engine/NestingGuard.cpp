#include "NestingGuard.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

struct Tag {
    std::size_t begin = 0; // position of '<'
    std::size_t end = 0;   // one past '>'
    bool closing = false;
    std::string name; // lower case
};

constexpr std::array<std::string_view, 6> kRawTextElements = {"script", "style", "textarea",
                                                              "title",  "xmp",   "plaintext"};

// Elements that never hold content add no depth and are always kept.
constexpr std::array<std::string_view, 17> kVoidElements = {
    "a",    "area", "base",  "br",     "col",   "embed", "hr",       "img",    "input",
    "link", "meta", "param", "source", "track", "wbr",   "basefont", "isindex"};

// Elements that close an open one of their kind add no depth either: pages
// with thousands of them unclosed are common and harmless. Beyond the
// limit they go too, since on their own the parser would wrap each of
// them in a table or list of its own.
constexpr std::array<std::string_view, 9> kSelfClosingElements = {
    "dd", "dt", "frame", "li", "option", "p", "td", "th", "tr"};

// Never removed: they decide where the body is or what counts as markup.
constexpr std::array<std::string_view, 7> kStructuralElements = {
    "html", "head", "body", "frameset", "noframes", "noscript", "template"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t FindCaseless(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + needle.size() > text.size())
            return std::string_view::npos;
        bool same = true;
        for (std::size_t i = 0; i < needle.size() && same; ++i)
            same = ToLower(text[at + i]) == needle[i];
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
        std::ranges::transform(tag.name, tag.name.begin(), ToLower);
        tag.end = TagEnd(m_text, nameEnd);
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

// Follows the nesting depth the parser will build, approximately: a start
// tag opens a level, an end tag closes the innermost open level of its name.
class DepthTracker {
public:
    explicit DepthTracker(std::size_t maxDepth) : m_maxDepth(maxDepth) {}

    // Returns false for a tag that goes beyond the maximum depth and is to
    // be left out.
    bool Keep(const Tag& tag) {
        if (Contains(kVoidElements, tag.name) || Contains(kRawTextElements, tag.name))
            return true;
        if (Contains(kSelfClosingElements, tag.name))
            return m_droppedOpen == 0;
        const bool structural = Contains(kStructuralElements, tag.name);
        auto& counts = m_counts[tag.name];
        if (tag.closing) {
            if (counts.dropped > 0 && !structural) {
                --counts.dropped;
                --m_droppedOpen;
                return false;
            }
            if (counts.open > 0) {
                --counts.open;
                --m_depth;
            }
            return true;
        }
        if (m_depth >= m_maxDepth && !structural) {
            ++counts.dropped;
            ++m_droppedOpen;
            return false;
        }
        ++counts.open;
        ++m_depth;
        return true;
    }

private:
    struct Counts {
        std::size_t open = 0;
        std::size_t dropped = 0;
    };
    std::size_t m_maxDepth;
    std::size_t m_depth = 0;
    std::size_t m_droppedOpen = 0; // tags left out whose end tag has not come
    std::unordered_map<std::string, Counts, StringHash, std::equal_to<>> m_counts;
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

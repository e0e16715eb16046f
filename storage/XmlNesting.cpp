#include "storage/XmlNesting.h"

namespace {

// Reads text from pos on, counting open elements.
class NestingScan {
public:
    NestingScan(std::string_view text, std::size_t maxDepth) : m_text(text), m_max(maxDepth) {}

    bool TooDeep() {
        while (m_pos < m_text.size()) {
            const std::size_t open = m_text.find('<', m_pos);
            if (open == std::string_view::npos)
                return false;
            m_pos = open;
            if (Markup())
                return true;
        }
        return false;
    }

private:
    bool At(std::string_view prefix) const { return m_text.substr(m_pos).starts_with(prefix); }

    // Moves past the next end, or to the end of the text without one.
    void SkipPast(std::string_view end) {
        const std::size_t found = m_text.find(end, m_pos);
        m_pos = found == std::string_view::npos ? m_text.size() : found + end.size();
    }

    // At a "<": true once the depth passes the limit.
    bool Markup() {
        if (At("<!--")) {
            SkipPast("-->");
        } else if (At("<![CDATA[")) {
            SkipPast("]]>");
        } else if (At("<!") || At("<?")) {
            SkipPast(">");
        } else if (At("</")) {
            if (m_depth > 0)
                --m_depth;
            SkipPast(">");
        } else {
            if (++m_depth > m_max)
                return true;
            StartTag();
        }
        return false;
    }

    // Past the start tag at pos. A quote opens a value only after "=", as
    // the reader takes it; a "<" inside the tag is left for the next look,
    // so a tag the reader would end there is counted as it reads it.
    void StartTag() {
        ++m_pos;
        bool afterEquals = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '<')
                return;
            ++m_pos;
            if (c == '>')
                return;
            if (c == '/' && m_pos < m_text.size() && m_text[m_pos] == '>') {
                ++m_pos;
                --m_depth;
                return;
            }
            if (afterEquals && (c == '"' || c == '\''))
                SkipPast(std::string_view(&c, 1));
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                afterEquals = c == '=';
        }
    }

    std::string_view m_text;
    std::size_t m_max;
    std::size_t m_pos = 0;
    std::size_t m_depth = 0;
};

} // namespace

bool NestsDeeperThan(std::string_view text, std::size_t maxDepth) {
    return NestingScan(text, maxDepth).TooDeep();
}

#include "storage/PlainList.h"

#include "core/CSpace.h"
#include "core/TextConversion.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdint>
#include <utility>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kRootStart = "<Tessarins";
constexpr std::string_view kRootEnd = "</Tessarins>";
constexpr std::string_view kEntryStart = "<Tessarin>";
constexpr std::string_view kEntryEnd = "</Tessarin>";
constexpr std::string_view kEnabledYes = "YES";

// The names the XML reader turns back into characters; any other "&" sends
// the file to it.
constexpr std::pair<std::string_view, char> kEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

// White space as the XML reader tells it, which asks the C library (and so
// the locale) about bytes past ASCII.
bool IsXmlSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r';
}

bool IsAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

class PlainListScan {
public:
    explicit PlainListScan(std::string_view text) : m_text(text) {}

    std::optional<PlainList> Read() {
        PlainList list;
        Skip(kBom);
        if (!SkipPrologue() || !At(kRootStart))
            return std::nullopt;
        const std::size_t afterName = m_pos + kRootStart.size();
        if (afterName < m_text.size() && !IsXmlSpace(m_text[afterName]) &&
            m_text[afterName] != '>' && m_text[afterName] != '/')
            return std::nullopt; // another element whose name begins the same
        if (!SkipTag())
            return std::nullopt;
        const bool emptyRoot = m_text[m_pos - 2] == '/';
        list.frame = m_text.substr(0, m_pos);
        if (!emptyRoot) {
            while (true) {
                SkipSpace();
                if (Skip(kRootEnd))
                    break;
                if (!Skip(kEntryStart))
                    return std::nullopt;
                ListEntry& entry = list.entries.emplace_back();
                std::string interval;
                std::string enabled;
                if (!Field("Site", entry.site) || !Field("Link", entry.link) ||
                    !Field("Interval", interval) || !Field("Enabled", enabled))
                    return std::nullopt;
                SkipSpace();
                if (!Skip(kEntryEnd))
                    return std::nullopt;
                entry.intervalHours = ReadListInterval(interval);
                entry.enabled = enabled == kEnabledYes;
            }
            list.frame += kRootEnd;
        }
        list.frame += m_text.substr(m_pos);
        return list;
    }

private:
    bool At(std::string_view prefix) const { return m_text.substr(m_pos).starts_with(prefix); }

    bool Skip(std::string_view prefix) {
        if (!At(prefix))
            return false;
        m_pos += prefix.size();
        return true;
    }

    void SkipSpace() {
        while (m_pos < m_text.size() && IsAscii(m_text[m_pos]) && IsXmlSpace(m_text[m_pos]))
            ++m_pos;
    }

    // White space, XML declarations and comments before the root.
    bool SkipPrologue() {
        while (true) {
            SkipSpace();
            if (At("<!--")) {
                const std::size_t end = m_text.find("-->", m_pos + 4);
                if (end == std::string_view::npos)
                    return false;
                m_pos = end + 3;
            } else if (At("<?xml")) {
                if (!SkipTag())
                    return false;
            } else {
                return true;
            }
        }
    }

    // Past the first ">" after the "<" at pos. False when it stands inside quotes, or a
    // "<" or the end of the text comes first: the XML reader might end the
    // tag elsewhere.
    bool SkipTag() {
        char quote = 0;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            const char c = m_text[m_pos];
            if (c == '\0' || c == '<')
                return false;
            if (quote) {
                if (c == quote)
                    quote = 0;
                else if (c == '>')
                    return false;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++m_pos;
                return true;
            }
        }
        return false;
    }

    // "<name>text</name>" and the white space before it.
    bool Field(std::string_view name, std::string& value) {
        SkipSpace();
        if (!Skip("<") || !Skip(name) || !Skip(">") || !Text(value))
            return false;
        return Skip("</") && Skip(name) && Skip(">");
    }

    // The text up to the next "<" as the XML reader gives it: white space
    // dropped at both ends and each run of it made one space, the five
    // named references turned into their characters. False for anything
    // it would read otherwise: a character reference, an "&" that names
    // none, text that is not UTF-8, a byte past ASCII the locale calls
    // white space, or one that begins like the byte-order mark (which the
    // reader skips at the start of a text).
    bool Text(std::string& value) {
        value.clear();
        bool space = false;
        while (m_pos < m_text.size() && m_text[m_pos] != '<') {
            const char c = m_text[m_pos];
            if (c == '\0')
                return false;
            if (IsXmlSpace(c)) {
                if (!IsAscii(c))
                    return false;
                space = !value.empty();
                ++m_pos;
                continue;
            }
            if (value.empty() && c == kBom[0])
                return false;
            if (space)
                value += ' ';
            space = false;
            if (c != '&') {
                value += c;
                ++m_pos;
                continue;
            }
            bool named = false;
            for (const auto& [entity, character] : kEntities)
                if (Skip(entity)) {
                    value += character;
                    named = true;
                    break;
                }
            if (!named)
                return false;
        }
        return m_pos < m_text.size() && ValidUtf8(value) == value;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Appends text with each LF made CR LF.
void AppendWithCrLf(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
}

void AppendField(std::string& out, std::string_view name, std::string_view text) {
    out += "\r\n        <";
    out += name;
    out += '>';
    AppendXmlText(out, text);
    out += "</";
    out += name;
    out += '>';
}

} // namespace

std::int32_t ReadListInterval(const std::string& text) {
    std::size_t pos = SkipCSpace(text, 0);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    std::uint32_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = value * 10u + static_cast<std::uint32_t>(text[pos] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::optional<PlainList> ReadPlainList(std::string_view text) {
    return PlainListScan(text).Read();
}

void AppendXmlText(std::string& out, std::string_view text) {
    // The writer's own escaping, so the bytes stay the same.
    TIXML_STRING encoded;
    TiXmlBase::EncodeString(TIXML_STRING(text), &encoded);
    AppendWithCrLf(out, encoded);
}

void AppendEntriesXml(std::string& out, const std::vector<ListEntry>& entries) {
    for (const ListEntry& entry : entries) {
        out += "\r\n    <Tessarin>";
        AppendField(out, "Site", entry.site);
        AppendField(out, "Link", entry.link);
        AppendField(out, "Interval",
                    std::to_string(static_cast<std::uint32_t>(entry.intervalHours)));
        AppendField(out, "Enabled", entry.enabled ? "YES" : "NO");
        out += "\r\n    </Tessarin>";
    }
}

#include "engine/PageText.h"

#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c == 0) {
        out += kReplacement;
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string DecodeUtf16(std::string_view units, bool bigEndian) {
    std::string out;
    out.reserve(units.size());
    const auto unit = [units, bigEndian](std::size_t i) {
        const auto first = static_cast<unsigned char>(units[i]);
        const auto second = static_cast<unsigned char>(units[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (first << 8) | second
                                                    : (second << 8) | first);
    };
    std::size_t i = 0;
    for (; i + 1 < units.size(); i += 2) {
        const std::uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < units.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
    if (i < units.size())
        out += kReplacement; // half a code unit at the end
    return out;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text at at is "<" or "</" (as open says) and name, ending there.
bool IsTag(std::string_view text, std::size_t at, std::string_view open, std::string_view name) {
    if (at + open.size() + name.size() > text.size() || text.compare(at, open.size(), open) != 0)
        return false;
    at += open.size();
    for (std::size_t i = 0; i < name.size(); ++i)
        if (Lower(text[at + i]) != name[i])
            return false;
    at += name.size();
    if (at == text.size())
        return true;
    const char c = text[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where the end tag of name is, from from on; the text's size when none.
std::size_t EndTag(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos;
         at = text.find("</", at + 1))
        if (IsTag(text, at, "</", name))
            return at;
    return text.size();
}

// One past the '>' that ends the tag starting at from, skipping quoted values.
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

// Elements a browser reads as text up to their end tag, and libtidy reads
// as markup: a link written in them is no link.
constexpr std::string_view kTextElements[] = {"title",   "textarea", "xmp",
                                              "noembed", "noframes", "iframe"};
// Elements libtidy reads as text already, so the elements above are not
// looked for in them.
constexpr std::string_view kScriptElements[] = {"script", "style"};

// The text with each "<" in the content of a kTextElements element written
// as "&lt;", so that libtidy reads it as the text a browser reads; nothing
// when there is none.
std::optional<std::string> EscapeTextElements(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos && at < text.size();
         at = text.find('<', at)) {
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", at + 4);
            at = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        std::string_view skipped;
        for (const std::string_view name : kScriptElements)
            if (IsTag(text, at, "<", name))
                skipped = name;
        if (!skipped.empty()) {
            at = EndTag(text, TagEnd(text, at), skipped);
            continue;
        }
        std::string_view element;
        for (const std::string_view name : kTextElements)
            if (IsTag(text, at, "<", name))
                element = name;
        if (element.empty()) {
            ++at;
            continue;
        }
        const std::size_t content = TagEnd(text, at);
        const std::size_t end = EndTag(text, content, element);
        if (text.substr(content, end - content).find('<') != std::string_view::npos) {
            if (!out)
                out.emplace().reserve(text.size() + 64);
            out->append(text.substr(copied, content - copied));
            for (std::size_t i = content; i < end; ++i) {
                if (text[i] == '<')
                    *out += "&lt;";
                else
                    *out += text[i];
            }
            copied = end;
        }
        at = end;
    }
    if (out)
        out->append(text.substr(copied));
    return out;
}

std::optional<std::string> DecodePage(std::string_view page) {
    if (page.starts_with("\xFF\xFE"))
        return DecodeUtf16(page.substr(2), false);
    if (page.starts_with("\xFE\xFF"))
        return DecodeUtf16(page.substr(2), true);
    const bool utf8Mark = page.starts_with("\xEF\xBB\xBF");
    if (utf8Mark)
        page.remove_prefix(3);
    if (page.find('\0') == std::string_view::npos) {
        if (utf8Mark)
            return std::string(page);
        return std::nullopt;
    }
    std::string out;
    out.reserve(page.size() + 16);
    for (const char c : page) {
        if (c == '\0')
            out += kReplacement;
        else
            out += c;
    }
    return out;
}

} // namespace

std::optional<std::string> PreparePageText(std::string_view page) {
    std::optional<std::string> decoded = DecodePage(page);
    const std::string_view text = decoded ? std::string_view(*decoded) : page;
    if (std::optional<std::string> escaped = EscapeTextElements(text))
        return escaped;
    return decoded;
}

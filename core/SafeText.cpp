#include "core/SafeText.h"

#include "core/TextConversion.h"

namespace {

std::string Hex(unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string EscapedControls(std::string_view text, std::string_view kept) {
    const std::string valid = ValidUtf8(text);
    std::string escaped;
    escaped.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        if ((c < 0x20 || c == 0x7F) && kept.find(static_cast<char>(c)) == std::string_view::npos) {
            escaped += "\\x" + Hex(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // In valid UTF-8, U+0080 to U+009F are exactly these two bytes.
            escaped += "\\u00" + Hex(next);
            ++i;
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string ShortenedText(std::string_view text, std::size_t maxChars) {
    constexpr std::string_view kEllipsis = "\u2026";
    std::string valid = ValidUtf8(text);
    std::size_t chars = 0;
    std::size_t cut = std::string::npos; // where the text ends when it is cut
    for (std::size_t i = 0; i < valid.size(); ++i) {
        if (IsContinuation(valid[i]))
            continue;
        if (chars + 1 == maxChars)
            cut = i;
        if (++chars > maxChars) {
            valid.resize(maxChars == 0 ? 0 : cut);
            return maxChars == 0 ? valid : valid.append(kEllipsis);
        }
    }
    return valid;
}

std::string NotificationBody(std::string_view text) {
    std::string body;
    for (const char c : EscapedControls(text)) {
        if (c == '&')
            body += "&amp;";
        else if (c == '<')
            body += "&lt;";
        else if (c == '>')
            body += "&gt;";
        else
            body += c;
    }
    return body;
}

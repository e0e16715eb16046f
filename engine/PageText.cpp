#include "engine/PageText.h"

#include "core/TextConversion.h"
#include "engine/MarkupRewriter.h"
#include "engine/PageEncoding.h"

#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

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
        AppendUtf8(out, c); // a lone surrogate becomes U+FFFD
    }
    if (i < units.size())
        out += kReplacement; // half a code unit at the end
    return out;
}

// The page as UTF-8, or nothing when it is UTF-8 already (zero bytes are
// left to MarkupRewriter).
std::optional<std::string> DecodePage(std::string_view page, std::string_view contentType) {
    if (page.starts_with("\xFF\xFE"))
        return DecodeUtf16(page.substr(2), false);
    if (page.starts_with("\xFE\xFF"))
        return DecodeUtf16(page.substr(2), true);
    if (page.starts_with("\xEF\xBB\xBF"))
        return std::string(page.substr(3));
    if (const std::optional<std::string> encoding = LegacyEncodingOf(page, contentType))
        return DecodeLegacy(page, *encoding);
    return std::nullopt;
}

} // namespace

PreparedPage PreparePageText(std::string_view page, std::string_view contentType) {
    std::optional<std::string> decoded = DecodePage(page, contentType);
    const std::string_view text = decoded ? std::string_view(*decoded) : page;
    MarkupRewriter::Result rewritten = MarkupRewriter::Rewrite(text);
    return {rewritten.text ? std::move(rewritten.text) : std::move(decoded), rewritten.frameset};
}

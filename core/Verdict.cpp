#include "Verdict.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// What may stand before the link address in an href for the anchor to count.
constexpr std::array<std::string_view, 4> kAcceptedPrefixes = {"http://", "http://www.", "www.",
                                                               ""};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The parser percent-escapes the bytes of non-ASCII characters in hrefs,
// and pages and users write them either way. Undoing the escapes of those
// bytes, and only those, lets both forms match while every ASCII character
// is still compared as written.
std::string UnescapeNonAscii(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            const int byte = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
            if (byte >= 0x80) {
                plain += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

} // namespace

LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle) {
    return JudgeAnchorsAt(anchors, needle).status;
}

AnchorVerdict JudgeAnchorsAt(const std::vector<AnchorInfo>& anchors, std::string_view needle) {
    const std::string plainNeedle = UnescapeNonAscii(needle);
    AnchorVerdict verdict;
    for (std::size_t index = 0; index < anchors.size(); ++index) {
        const AnchorInfo& anchor = anchors[index];
        const std::string plainHref = UnescapeNonAscii(anchor.href);
        const std::string_view href = plainHref;
        const std::size_t at = href.find(plainNeedle);
        if (at == std::string_view::npos)
            continue;
        if (!IsCountedPrefix(href.substr(0, at)))
            continue;
        const std::string_view rest = href.substr(at + plainNeedle.size());
        if (!rest.empty() && rest != "/") {
            verdict = {LinkStatus::NotFound, std::nullopt};
            continue;
        }
        if (anchor.rel.find("nofollow") != std::string::npos) {
            verdict = {LinkStatus::NoFollow, index};
            continue;
        }
        return {LinkStatus::Ok, index};
    }
    return verdict;
}

LinkPlacement PlaceLink(std::string_view href, std::string_view needle) {
    const std::string plainHref = UnescapeNonAscii(href);
    const std::string plainNeedle = UnescapeNonAscii(needle);
    const std::size_t at = plainHref.find(plainNeedle);
    if (at == std::string::npos)
        return {};
    return {true, plainHref.substr(0, at), plainHref.substr(at + plainNeedle.size())};
}

bool IsCountedPrefix(std::string_view prefix) {
    return std::ranges::find(kAcceptedPrefixes, prefix) != kAcceptedPrefixes.end();
}

#include "core/Verdict.h"

#include "core/AsciiCase.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace {

// What may stand before the link address in an href for the anchor to count,
// once a scheme's letters are in lower case.
constexpr std::array<std::string_view, 8> kAcceptedPrefixes = {
    "", "www.", "//", "//www.", "http://", "http://www.", "https://", "https://www."};
constexpr std::size_t kLongestPrefix = 12; // "https://www."

// The schemes a link address may be written with; the rule then compares
// the rest of it, so that a page may link to either.
constexpr std::array<std::string_view, 2> kLinkSchemes = {"http://", "https://"};

// The prefix with the letters of its scheme, if it has one, in lower case.
std::string SchemeFolded(std::string_view prefix) {
    std::string folded(prefix);
    const std::size_t end = folded.find("://");
    for (std::size_t i = 0; end != std::string::npos && i < end; ++i)
        folded[i] = LowerAscii(folded[i]);
    return folded;
}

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
    AnchorVerdict verdict;
    for (std::size_t index = 0; index < anchors.size(); ++index) {
        const AnchorInfo& anchor = anchors[index];
        const LinkPlacement placement = PlaceLink(anchor.href, needle);
        if (!placement.found || !IsCountedPrefix(placement))
            continue;
        if (!IsCountedRest(placement.rest)) {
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
    std::string plainNeedle = UnescapeNonAscii(needle);
    bool schemeRequired = false;
    for (const std::string_view scheme : kLinkSchemes) {
        if (StartsWithLowered(plainNeedle, scheme)) {
            plainNeedle.erase(0, scheme.size());
            schemeRequired = true;
            break;
        }
    }
    const auto placedAt = [&](std::size_t at) {
        return LinkPlacement{true, plainHref.substr(0, at),
                             plainHref.substr(at + plainNeedle.size()), schemeRequired};
    };
    const std::size_t first = plainHref.find(plainNeedle);
    if (first == std::string::npos)
        return {};
    // A short address may also occur inside what stands before it ("w" in
    // "http://www.w", "tp" in "http://tp"): the rule means the occurrence
    // that counts, else the first behind a prefix that counts.
    std::optional<LinkPlacement> behindPrefix;
    for (std::size_t at = first; at != std::string::npos && at <= kLongestPrefix;
         at = plainHref.find(plainNeedle, at + 1)) {
        LinkPlacement placement = placedAt(at);
        if (Counts(placement))
            return placement;
        if (!behindPrefix && IsCountedPrefix(placement))
            behindPrefix = std::move(placement);
    }
    return behindPrefix ? *behindPrefix : placedAt(first);
}

bool IsCountedPrefix(const LinkPlacement& placement) {
    const std::string prefix = SchemeFolded(placement.prefix);
    if (std::ranges::find(kAcceptedPrefixes, prefix) == kAcceptedPrefixes.end())
        return false;
    return !placement.schemeRequired || prefix.starts_with("//") ||
           prefix.find("://") != std::string::npos;
}

bool IsCountedRest(std::string_view rest) {
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

bool Counts(const LinkPlacement& placement) {
    return placement.found && IsCountedPrefix(placement) && IsCountedRest(placement.rest);
}

bool IsLinkLoss(LinkStatus previous, LinkStatus now) {
    return previous == LinkStatus::Ok &&
           (now == LinkStatus::NotFound || now == LinkStatus::NoFollow);
}

bool SaysWhetherItLinks(LinkStatus status) {
    return status == LinkStatus::Ok || status == LinkStatus::NotFound ||
           status == LinkStatus::NoFollow;
}

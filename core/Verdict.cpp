#include "core/Verdict.h"

#include "core/AsciiCase.h"

#include <array>

namespace {

using Scheme = WrittenAddress::Scheme;

constexpr std::string_view kAnyPage = "/*";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

enum class HostMatch { None, Same, WithWww, WithoutWww };

HostMatch MatchHost(const std::string& written, const std::string& wanted) {
    if (written == wanted)
        return HostMatch::Same;
    if (written.starts_with("www.") && std::string_view(written).substr(4) == wanted)
        return HostMatch::WithWww;
    if (wanted.starts_with("www.") && std::string_view(wanted).substr(4) == written)
        return HostMatch::WithoutWww;
    return HostMatch::None;
}

// A page's address with or without one slash at its end is the same page.
std::string_view WithoutEndSlash(std::string_view path) {
    if (path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

std::string PathAndQuery(const WrittenAddress& address) {
    return address.query ? address.path + "?" + *address.query : address.path;
}

// Why an href on the target's host does not name the target's page.
std::string PageMiss(const WrittenAddress& href, const LinkTarget& target) {
    const WrittenAddress& wanted = target.address;
    const std::string_view wantedPath = WithoutEndSlash(wanted.path);
    const std::string_view hrefPath = WithoutEndSlash(href.path);
    if (hrefPath != wantedPath) {
        if (LowerAscii(hrefPath) == LowerAscii(wantedPath))
            return "letter case differs";
        const std::string written = PathAndQuery(href);
        if (written.size() > wantedPath.size() && written.starts_with(wantedPath) &&
            written[wantedPath.size()] == '/')
            return "followed by a path (" + written.substr(wantedPath.size()) + ")";
        return "another page of the site (" + written + ")";
    }
    if (wanted.query && href.query != wanted.query)
        return "another query (?" + href.query.value_or("") + ")";
    if (wanted.fragment && href.fragment != wanted.fragment)
        return "another fragment (#" + href.fragment.value_or("") + ")";
    return {};
}

} // namespace

LinkTarget ReadLinkTarget(std::string_view link) {
    LinkTarget target;
    link = Trimmed(link);
    if (link.ends_with(kAnyPage)) {
        target.anyPage = true;
        link.remove_suffix(1);
    }
    target.address = ReadWrittenAddress(link);
    target.schemeRequired =
        target.address.scheme == Scheme::Http || target.address.scheme == Scheme::Https;
    return target;
}

bool IsAnyPageLink(std::string_view link) {
    return Trimmed(link).ends_with(kAnyPage);
}

std::string AnyPageLink(std::string_view link, bool anyPage) {
    link = Trimmed(link);
    if (link.ends_with(kAnyPage))
        link.remove_suffix(kAnyPage.size());
    if (!anyPage)
        return std::string(link);
    // The site's own address, without the page the link may have named.
    std::size_t hostAt = link.find("://");
    hostAt = hostAt == std::string_view::npos ? 0 : hostAt + 3;
    const std::size_t pathAt = link.find_first_of("/?#", hostAt);
    return std::string(link.substr(0, pathAt)) + std::string(kAnyPage);
}

HrefMatch MatchHref(std::string_view href, const LinkTarget& target) {
    const WrittenAddress written = ReadWrittenAddress(href);
    const WrittenAddress& wanted = target.address;
    if (written.scheme == Scheme::Other || wanted.scheme == Scheme::Other)
        return {};
    const HostMatch host = MatchHost(written.host, wanted.host);
    if (host == HostMatch::None)
        return {};
    HrefMatch match;
    if (target.schemeRequired && written.scheme == Scheme::None)
        match.nearMiss = "no scheme, while the link address has one";
    else if (written.port != wanted.port)
        match.nearMiss =
            "another port (:" + (written.port.empty() ? "default" : written.port) + ")";
    else if (!target.anyPage)
        match.nearMiss = PageMiss(written, target);
    match.counts = match.nearMiss.empty();
    match.withoutWww = match.counts && host == HostMatch::WithoutWww;
    return match;
}

std::vector<std::string> NoFollowWords(std::string_view rel) {
    constexpr std::array<std::string_view, 3> kWords = {"nofollow", "sponsored", "ugc"};
    std::vector<std::string> found;
    for (const std::string_view word : kWords) {
        std::string_view rest = rel;
        while (!rest.empty()) {
            const std::size_t start = rest.find_first_not_of(" \t\n\f\r");
            if (start == std::string_view::npos)
                break;
            rest.remove_prefix(start);
            const std::size_t end = rest.find_first_of(" \t\n\f\r");
            if (EqualsLowered(rest.substr(0, end), word)) {
                found.emplace_back(word);
                break;
            }
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        }
    }
    return found;
}

LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view link) {
    return JudgeAnchorsAt(anchors, link).status;
}

AnchorVerdict JudgeAnchorsAt(const std::vector<AnchorInfo>& anchors, std::string_view link) {
    const LinkTarget target = ReadLinkTarget(link);
    AnchorVerdict verdict;
    for (std::size_t index = 0; index < anchors.size(); ++index) {
        const AnchorInfo& anchor = anchors[index];
        const HrefMatch match = MatchHref(anchor.href, target);
        if (!match.counts)
            continue;
        if (!NoFollowWords(anchor.rel).empty()) {
            verdict = {LinkStatus::NoFollow, index, match.withoutWww};
            continue;
        }
        return {LinkStatus::Ok, index, match.withoutWww};
    }
    return verdict;
}

bool IsLinkLoss(LinkStatus previous, LinkStatus now) {
    return previous == LinkStatus::Ok &&
           (now == LinkStatus::NotFound || now == LinkStatus::NoFollow);
}

bool SaysWhetherItLinks(LinkStatus status) {
    return status == LinkStatus::Ok || status == LinkStatus::NotFound ||
           status == LinkStatus::NoFollow;
}

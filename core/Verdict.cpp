#include "Verdict.h"

#include <algorithm>
#include <array>

namespace {

// What may stand before the link address in an href for the anchor to count.
constexpr std::array<std::string_view, 4> kAcceptedPrefixes = {"http://", "http://www.", "www.",
                                                               ""};

} // namespace

LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle) {
    LinkStatus verdict = LinkStatus::NotFound;
    for (const AnchorInfo& anchor : anchors) {
        const std::string_view href = anchor.href;
        const std::size_t at = href.find(needle);
        if (at == std::string_view::npos)
            continue;
        if (std::ranges::find(kAcceptedPrefixes, href.substr(0, at)) == kAcceptedPrefixes.end())
            continue;
        const std::string_view rest = href.substr(at + needle.size());
        if (!rest.empty() && rest != "/") {
            verdict = LinkStatus::NotFound;
            continue;
        }
        if (anchor.rel.find("nofollow") != std::string::npos) {
            verdict = LinkStatus::NoFollow;
            continue;
        }
        return LinkStatus::Ok;
    }
    return verdict;
}

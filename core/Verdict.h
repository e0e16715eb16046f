#pragma once

#include "core/AnchorInfo.h"
#include "core/LinkStatus.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The matching rule: which verdict a page's anchors give for a link address.
// needle is the link address as narrow text. Comparisons are byte for byte,
// except that the scheme before the address may be written in any letter
// case, and that a byte of a non-ASCII character matches whether it is
// written raw or percent-escaped, in the href or in the address.
LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle);

// The verdict together with the position of the anchor that decided it, for
// an OK or No Follow verdict; no position for Not Found.
struct AnchorVerdict {
    LinkStatus status = LinkStatus::NotFound;
    std::optional<std::size_t> deciding;
};
AnchorVerdict JudgeAnchorsAt(const std::vector<AnchorInfo>& anchors, std::string_view needle);

// Where the rule finds the link address in one href: what stands before the
// occurrence the rule counts (else the first behind a prefix it counts,
// else the first) and what follows it, with the same escape handling as
// the rule. An http:// or https:// the link address starts with is not part
// of the address searched for; the href must then name a scheme (or //)
// itself. found is false when the address does not occur.
struct LinkPlacement {
    bool found = false;
    std::string prefix;
    std::string rest;
    bool schemeRequired = false; // the link address was written with a scheme
};
LinkPlacement PlaceLink(std::string_view href, std::string_view needle);

// Whether the rule counts an anchor whose href has placement.prefix before
// the link address: nothing, www., //, //www., http:// or https:// (the
// scheme in any letter case), the last four also followed by www.
bool IsCountedPrefix(const LinkPlacement& placement);
// Whether the rule counts what follows the link address: nothing, or one
// slash, either then followed by a query (?…) or a fragment (#…).
bool IsCountedRest(std::string_view rest);
// Both of the above: the anchor links to the address.
bool Counts(const LinkPlacement& placement);

// Whether a check lost the link: the page showed it (OK) and now shows it no
// longer (Not Found or No Follow). A page that cannot be had (an HTTP or
// server error, a block) says nothing about the link, so it is no loss.
bool IsLinkLoss(LinkStatus previous, LinkStatus now);

// Whether a verdict says if the page links (OK, Not Found, No Follow); an
// error or a block does not.
bool SaysWhetherItLinks(LinkStatus status);

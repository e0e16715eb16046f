#pragma once

#include "AnchorInfo.h"
#include "LinkStatus.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The matching rule: which verdict a page's anchors give for a link address.
// needle is the link address as narrow text. Comparisons are byte for byte,
// except that a byte of a non-ASCII character matches whether it is written
// raw or percent-escaped, in the href or in the address.
LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle);

// The verdict together with the position of the anchor that decided it, for
// an OK or No Follow verdict; no position for Not Found.
struct AnchorVerdict {
    LinkStatus status = LinkStatus::NotFound;
    std::optional<std::size_t> deciding;
};
AnchorVerdict JudgeAnchorsAt(const std::vector<AnchorInfo>& anchors, std::string_view needle);

// Where the rule finds the link address in one href: what stands before its
// first occurrence and what follows it, with the same escape handling as
// the rule. found is false when the address does not occur.
struct LinkPlacement {
    bool found = false;
    std::string prefix;
    std::string rest;
};
LinkPlacement PlaceLink(std::string_view href, std::string_view needle);

// Whether the rule counts an anchor whose href has prefix before the link
// address.
bool IsCountedPrefix(std::string_view prefix);

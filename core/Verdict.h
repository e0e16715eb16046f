#pragma once

#include "AnchorInfo.h"
#include "LinkStatus.h"

#include <string_view>
#include <vector>

// The matching rule: which verdict a page's anchors give for a link address.
// needle is the link address as narrow text. Comparisons are byte for byte,
// except that a byte of a non-ASCII character matches whether it is written
// raw or percent-escaped, in the href or in the address.
LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle);

#pragma once

#include "AnchorInfo.h"
#include "LinkStatus.h"

#include <string_view>
#include <vector>

// The matching rule: which verdict a page's anchors give for a link address.
// needle is the link address as narrow text; comparisons are byte for byte.
LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle);

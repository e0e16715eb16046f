#pragma once

#include "AnchorInfo.h"

#include <string_view>
#include <vector>

// Parses a page with libtidy and returns the anchors below its body element
// in document order. A page the parser rejects, or one without a body,
// yields no anchors.
std::vector<AnchorInfo> ExtractAnchors(std::string_view pageText);

#pragma once

#include "core/AnchorInfo.h"
#include "core/CheckEvidence.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a page's anchors tell a person about a verdict, beside the rule that
// gives it (see Verdict.h).
struct AnchorFindings {
    std::optional<DecidingAnchor> anchor;
    std::optional<NearMiss> nearMiss; // only when no anchor decided the verdict
    std::vector<std::string> relSignals;

    bool operator==(const AnchorFindings&) const = default;
};
AnchorFindings ExplainAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle);

// Whether robots directives, as a meta robots tag's content or an
// X-Robots-Tag header's value, tell robots not to follow the page's links.
bool RobotsSayNofollow(std::string_view directives);

// Whether robots directives, as a meta robots or googlebot tag's content or
// an X-Robots-Tag header's value, tell Googlebot not to index the page:
// "noindex" or "none", for every robot or, after "googlebot:", for it.
bool RobotsSayNoindex(std::string_view directives);

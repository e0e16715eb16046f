#include "core/Indexability.h"

#include <vector>

bool IsIndexable(const CheckEvidence& evidence) {
    return !evidence.noindex && !evidence.canonical &&
           evidence.robotsTxt != RobotsTxtAnswer::Disallowed;
}

std::string NotIndexableReasons(const CheckEvidence& evidence) {
    std::vector<std::string> reasons;
    if (evidence.noindex)
        reasons.emplace_back("the page says noindex");
    if (evidence.canonical)
        reasons.push_back("its canonical address is " + *evidence.canonical);
    if (evidence.robotsTxt == RobotsTxtAnswer::Disallowed)
        reasons.emplace_back("robots.txt disallows it");
    std::string text;
    for (const std::string& reason : reasons)
        text += (text.empty() ? "" : "; ") + reason;
    return text;
}

std::string_view RobotsTxtKeyword(RobotsTxtAnswer answer) {
    switch (answer) {
    case RobotsTxtAnswer::Allowed:
        return "allowed";
    case RobotsTxtAnswer::Disallowed:
        return "disallowed";
    case RobotsTxtAnswer::Unknown:
        return "unknown";
    }
    return "unknown";
}

#include "core/AnchorEvidence.h"

#include "core/AsciiCase.h"
#include "core/Verdict.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The words of a value separated by white space or commas, in lower case.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            if (!word.empty())
                words.push_back(LowerAscii(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(LowerAscii(word));
    return words;
}

std::optional<NearMiss> FirstNearMiss(const std::vector<AnchorInfo>& anchors,
                                      std::string_view needle) {
    const LinkTarget target = ReadLinkTarget(needle);
    for (const AnchorInfo& anchor : anchors) {
        HrefMatch match = MatchHref(anchor.href, target);
        if (!match.nearMiss.empty())
            return NearMiss{anchor.href, std::move(match.nearMiss)};
    }
    return std::nullopt;
}

} // namespace

AnchorFindings ExplainAnchors(const std::vector<AnchorInfo>& anchors, std::string_view needle) {
    const AnchorVerdict verdict = JudgeAnchorsAt(anchors, needle);
    AnchorFindings findings;
    if (!verdict.deciding) {
        findings.nearMiss = FirstNearMiss(anchors, needle);
        return findings;
    }
    const AnchorInfo& deciding = anchors[*verdict.deciding];
    findings.anchor = DecidingAnchor{deciding.href, deciding.rel, *verdict.deciding, deciding.text};
    findings.anchor->withoutWww = verdict.withoutWww;
    // "nofollow" shows in the rel itself; the others are named besides.
    for (std::string& word : NoFollowWords(deciding.rel))
        if (word != "nofollow")
            findings.relSignals.push_back(std::move(word));
    return findings;
}

bool RobotsSayNofollow(std::string_view directives) {
    // "none" is the short form of "noindex, nofollow". A directive may name
    // the robot it is for ("otherbot: nofollow"); any robot's counts.
    for (std::string word : Words(directives)) {
        if (const std::size_t colon = word.rfind(':'); colon != std::string::npos)
            word.erase(0, colon + 1);
        if (word == "nofollow" || word == "none")
            return true;
    }
    return false;
}

namespace {

// Directives that carry a value after a colon, which is therefore not the
// colon that names a robot.
bool TakesValue(std::string_view directive) {
    constexpr std::array<std::string_view, 4> kValued = {"max-snippet", "max-image-preview",
                                                         "max-video-preview", "unavailable_after"};
    return std::ranges::find(kValued, directive) != kValued.end();
}

} // namespace

bool RobotsSayNoindex(std::string_view directives) {
    // "otherbot: noindex, nofollow": a robot's name before a colon applies to
    // the directives after it, up to the next name.
    std::string robot;
    while (!directives.empty()) {
        const std::size_t comma = directives.find(',');
        std::string_view item = directives.substr(0, comma);
        directives.remove_prefix(comma == std::string_view::npos ? directives.size() : comma + 1);
        if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
            const std::vector<std::string> name = Words(item.substr(0, colon));
            if (name.size() != 1 || TakesValue(name.front()))
                continue;
            robot = name.front();
            item.remove_prefix(colon + 1);
        }
        if (!robot.empty() && robot != "googlebot")
            continue;
        for (const std::string& word : Words(item))
            if (word == "noindex" || word == "none")
                return true;
    }
    return false;
}

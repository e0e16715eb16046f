#include "engine/JudgePage.h"

#include "core/AnchorEvidence.h"
#include "core/TextConversion.h"
#include "core/Verdict.h"
#include "engine/ExtractAnchors.h"
#include "engine/PageAddress.h"
#include "engine/RequestAddress.h"

#include <algorithm>

namespace {

CheckEvidence TransferEvidence(const FetchResult& page) {
    CheckEvidence evidence;
    evidence.httpStatus = page.httpCode;
    evidence.transfer = page.ending;
    evidence.error = page.error;
    evidence.bytes = page.body.size();
    evidence.seconds = page.seconds;
    evidence.robotsNofollow = std::ranges::any_of(page.robotsTags, RobotsSayNofollow);
    evidence.redirects = page.redirects;
    evidence.finalUrl = page.finalUrl;
    evidence.fetches = 1;
    return evidence;
}

} // namespace

PageJudgement JudgePage(const FetchResult& page, std::wstring_view linkUrl,
                        std::wstring_view pageUrl, const std::atomic<bool>* stop) {
    PageJudgement judgement{LinkStatus::ServerError, TransferEvidence(page)};
    if (page.httpCode == 0)
        return judgement; // no server answered: that says nothing about the link
    // Neither a redirect that never ends nor a challenge page is the page.
    if (page.ending == TransferEnding::TooManyRedirects || page.challenge) {
        judgement.status = LinkStatus::HttpError;
        judgement.evidence.blocked = page.challenge ? Block::Challenge : Block::None;
        return judgement;
    }
    // All of the page, zero bytes and all (SummarizePage reads them as a
    // browser does), in the encoding its Content-Type names.
    const PageSummary summary =
        SummarizePage(page.body, kMaxNesting, ParseLimits{.stop = stop}, page.contentType);
    const std::string needle = ToUtf8(linkUrl);
    judgement.status = JudgeAnchors(summary.anchors, needle);
    // An error page that still carries the link keeps its verdict; without
    // it, the error is the news, not the missing link.
    if (page.httpCode >= 400 && judgement.status == LinkStatus::NotFound)
        judgement.status = LinkStatus::HttpError;

    CheckEvidence& evidence = judgement.evidence;
    AnchorFindings findings = ExplainAnchors(summary.anchors, needle);
    evidence.anchor = std::move(findings.anchor);
    evidence.nearMiss = std::move(findings.nearMiss);
    evidence.relSignals = std::move(findings.relSignals);
    evidence.robotsNofollow =
        evidence.robotsNofollow || std::ranges::any_of(summary.robots, RobotsSayNofollow);
    evidence.noindex = std::ranges::any_of(page.robotsTags, RobotsSayNoindex) ||
                       std::ranges::any_of(summary.robots, RobotsSayNoindex) ||
                       std::ranges::any_of(summary.googlebot, RobotsSayNoindex);
    evidence.canonical = CanonicalElsewhere(
        summary.canonical, page.finalUrl.empty() ? RequestAddress(ToUtf8(pageUrl)) : page.finalUrl);
    evidence.parse = summary.parse;
    return judgement;
}

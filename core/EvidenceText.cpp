#include "core/EvidenceText.h"

#include "core/Indexability.h"
#include "core/SafeText.h"

#include <cstdio>

namespace {

std::string Formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    if (bytes < std::uint64_t{1024} * 1024)
        return Formatted("%.1f KB", static_cast<double>(bytes) / 1024);
    return Formatted("%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
}

// How the answer went: its HTTP status, or why none came, and any way the
// transfer was cut short.
std::string AnswerText(const CheckEvidence& evidence) {
    std::string text =
        evidence.httpStatus > 0 ? "HTTP " + std::to_string(evidence.httpStatus) : "no answer";
    switch (evidence.transfer) {
    case TransferEnding::Complete:
        return text;
    case TransferEnding::Failed:
        return text + " (" + (evidence.error.empty() ? "failed" : evidence.error) + ")";
    case TransferEnding::Stalled:
        return text + ", stalled";
    case TransferEnding::TooLarge:
        return text + ", cut at the size limit";
    case TransferEnding::TimedOut:
        return text + ", cut at the time limit";
    case TransferEnding::Aborted:
        return text + ", stopped";
    case TransferEnding::RefusedScheme:
        return "not fetched: only http and https addresses are";
    case TransferEnding::RefusedAddress:
        return "not fetched: a redirect led from the internet into the local network";
    case TransferEnding::TooManyRedirects:
        return text + ", redirected in a loop or too often";
    }
    return text;
}

// The anchor as the page has it, its controls not yet escaped.
std::string RawAnchorWords(const DecidingAnchor& anchor) {
    std::string text = anchor.href;
    if (!anchor.text.empty())
        text += " \"" + anchor.text + "\"";
    if (!anchor.rel.empty())
        text += " rel=\"" + anchor.rel + "\"";
    return text;
}

std::string AnchorText(const CheckEvidence& evidence, std::string_view link) {
    if (evidence.anchor)
        return "anchor " + std::to_string(evidence.anchor->index + 1) + " " +
               RawAnchorWords(*evidence.anchor) +
               (evidence.anchor->withoutWww ? " (the host without www.)" : "");
    std::string text = "no anchor to " + std::string(link);
    if (evidence.nearMiss)
        text += " (" + evidence.nearMiss->href + ": " + evidence.nearMiss->reason + ")";
    return text;
}

} // namespace

// What the download went through before the page: redirects, a block, more
// than one download. Empty when it was a plain one.
std::string FetchText(const CheckEvidence& evidence) {
    std::string text;
    if (!evidence.redirects.empty())
        text += ", " + std::to_string(evidence.redirects.size()) +
                (evidence.redirects.size() == 1 ? " redirect to " : " redirects to ") +
                evidence.finalUrl;
    if (evidence.blocked == Block::RateLimited) {
        text += ", rate-limited";
        if (evidence.retryAfter)
            text += " (asked to wait " + std::to_string(*evidence.retryAfter) + " s)";
    } else if (evidence.blocked == Block::Challenge) {
        text += ", bot challenge";
    }
    if (evidence.fetches > 1)
        text += ", " + std::to_string(evidence.fetches) + " fetches";
    return text;
}

std::string EvidenceText(const CheckEvidence& evidence, std::string_view link) {
    std::string text = AnswerText(evidence);
    if (evidence.transfer == TransferEnding::RefusedScheme ||
        evidence.transfer == TransferEnding::RefusedAddress)
        return EscapedControls(text + FetchText(evidence));
    text += ", " + SizeText(evidence.bytes) + Formatted(" in %.2f s", evidence.seconds);
    if (evidence.httpStatus > 0)
        text += ", " + AnchorText(evidence, link);
    if (evidence.robotsNofollow)
        text += ", robots told nofollow";
    for (const std::string& signal : evidence.relSignals)
        text += ", rel " + signal;
    if (evidence.rendered)
        text += ", rendered";
    if (!evidence.renderError.empty())
        text += ", not rendered: " + evidence.renderError;
    if (const std::string reasons = NotIndexableReasons(evidence); !reasons.empty())
        text += ", not indexable: " + reasons;
    if (evidence.parse != ParseEnding::Complete)
        text += ", parse ended " + std::string(ParseKeyword(evidence.parse));
    return EscapedControls(text + FetchText(evidence));
}

std::string AnchorWords(const DecidingAnchor& anchor) {
    return EscapedControls(RawAnchorWords(anchor));
}

CheckEvidence ShortenedEvidence(CheckEvidence evidence, std::size_t maxChars) {
    const auto shorten = [maxChars](std::string& text) { text = ShortenedText(text, maxChars); };
    shorten(evidence.error);
    if (evidence.anchor) {
        shorten(evidence.anchor->href);
        shorten(evidence.anchor->rel);
        shorten(evidence.anchor->text);
    }
    if (evidence.nearMiss) {
        shorten(evidence.nearMiss->href);
        shorten(evidence.nearMiss->reason);
    }
    for (Redirect& redirect : evidence.redirects)
        shorten(redirect.location);
    shorten(evidence.finalUrl);
    shorten(evidence.renderError);
    if (evidence.canonical)
        shorten(*evidence.canonical);
    return evidence;
}

std::string_view TransferKeyword(TransferEnding ending) {
    switch (ending) {
    case TransferEnding::Complete:
        return "complete";
    case TransferEnding::Failed:
        return "failed";
    case TransferEnding::Stalled:
        return "stalled";
    case TransferEnding::TooLarge:
        return "too-large";
    case TransferEnding::TimedOut:
        return "timed-out";
    case TransferEnding::Aborted:
        return "aborted";
    case TransferEnding::RefusedScheme:
        return "refused-scheme";
    case TransferEnding::RefusedAddress:
        return "refused-address";
    case TransferEnding::TooManyRedirects:
        return "too-many-redirects";
    }
    return "failed";
}

std::string_view BlockKeyword(Block blocked) {
    switch (blocked) {
    case Block::None:
        return "";
    case Block::RateLimited:
        return "rate-limited";
    case Block::Challenge:
        return "challenge";
    }
    return "";
}

std::string_view ParseKeyword(ParseEnding ending) {
    switch (ending) {
    case ParseEnding::Complete:
        return "complete";
    case ParseEnding::TooDeep:
        return "too-deep";
    case ParseEnding::Circling:
        return "circling";
    case ParseEnding::TooMuchWork:
        return "too-much-work";
    }
    return "complete";
}

#pragma once

#include "core/CheckEvidence.h"

#include <cstddef>
#include <string>
#include <string_view>

// The evidence of a check as one short line for people, e.g.
// "HTTP 404, 12.3 KB in 0.21 s, no anchor to mysite.example" or "HTTP 200,
// 8.0 KB in 0.10 s, anchor 3 https://mysite.example/ "My site"
// rel="nofollow"" (the deciding anchor's text in quotes when it has one).
// The check command and the window both show evidence through this. link
// is the entry's link address, UTF-8. The line is valid UTF-8 with its control
// characters escaped (EscapedControls), whatever bytes the page sent.
std::string EvidenceText(const CheckEvidence& evidence, std::string_view link);

// A deciding anchor as the evidence line names it, without its number:
// its href, its text in quotes and its rel, e.g.
// "https://mysite.example/ "My site" rel="nofollow""; valid UTF-8 with its
// controls escaped.
std::string AnchorWords(const DecidingAnchor& anchor);

// The evidence with each text that came from the page or the network (an
// address, a rel, an anchor's text, a reason, an error) cut to maxChars
// characters, for a place with little room: a page can make any of them
// megabytes long.
CheckEvidence ShortenedEvidence(CheckEvidence evidence, std::size_t maxChars);

// The keyword for how a transfer ended, as machine-readable output names it:
// "complete", "failed", "stalled", "too-large", "timed-out", "aborted" or
// "refused-scheme", "refused-address" or "too-many-redirects".
std::string_view TransferKeyword(TransferEnding ending);

// The keyword for what turned a check away: "rate-limited" or "challenge";
// empty for nothing.
std::string_view BlockKeyword(Block blocked);

// The keyword for how the parse of a page ended: "complete", "too-deep",
// "circling" or "too-much-work".
std::string_view ParseKeyword(ParseEnding ending);

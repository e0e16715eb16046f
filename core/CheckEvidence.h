#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the download behind a verdict ended.
enum class TransferEnding {
    Complete,      // the server finished the response
    Failed,        // refused, unreachable, TLS or protocol failure, cut off
    Stalled,       // no byte arrived for too long
    TooLarge,      // cut at the size cap
    TimedOut,      // cut at the time limit for the whole transfer
    Aborted,       // stopped by the user
    RefusedScheme, // not http or https, so nothing was contacted
};

// What a site's robots.txt says about a page, for Googlebot.
enum class RobotsTxtAnswer {
    Unknown,    // not read: no answer, a server error, or the page itself gave none
    Allowed,    // the rules allow the page, or the site has no robots.txt
    Disallowed, // the rules close the page to the crawler
};

// The anchor whose rule decided an OK or No Follow verdict.
struct DecidingAnchor {
    std::string href; // as the page wrote it
    std::string rel;
    std::size_t index = 0; // position among the page's anchors, from 0

    bool operator==(const DecidingAnchor&) const = default;
};

// An anchor that carries the link address but does not count, and why.
struct NearMiss {
    std::string href;
    std::string reason; // in words, e.g. "https scheme is not counted"

    bool operator==(const NearMiss&) const = default;
};

// What a check saw, kept beside its verdict so that people can see why the
// verdict is what it is. None of it changes the verdict.
struct CheckEvidence {
    long httpStatus = 0; // 0 when no HTTP answer came
    TransferEnding transfer = TransferEnding::Complete;
    std::string error; // the network library's reason for a failure, else empty
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::optional<DecidingAnchor> anchor;
    // Only when no anchor qualified: the first one that nearly did.
    std::optional<NearMiss> nearMiss;
    // The page's meta robots or its X-Robots-Tag header says nofollow.
    bool robotsNofollow = false;
    // "sponsored" and/or "ugc" when the deciding anchor's rel has them.
    std::vector<std::string> relSignals;
    // The page asks search engines not to index it: a meta robots or
    // googlebot tag, or an X-Robots-Tag header for every robot or for
    // Googlebot, says noindex or none.
    bool noindex = false;
    // The head's canonical address, resolved, when it names another page
    // than the one judged.
    std::optional<std::string> canonical;
    RobotsTxtAnswer robotsTxt = RobotsTxtAnswer::Unknown;

    bool operator==(const CheckEvidence&) const = default;
};

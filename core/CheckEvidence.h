#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// How the download behind a verdict ended.
enum class TransferEnding {
    Complete,         // the server finished the response
    Failed,           // refused, unreachable, TLS or protocol failure, cut off
    Stalled,          // no byte arrived for too long
    TooLarge,         // cut at the size cap
    TimedOut,         // cut at the time limit for the whole transfer
    Aborted,          // stopped by the user
    RefusedScheme,    // not http or https, so nothing was contacted
    RefusedAddress,   // a redirect from a public address into the user's own network
    TooManyRedirects, // a redirect loop, or more hops than are followed
};

// Why a server's answer says nothing about the page: it turned the check away.
enum class Block {
    None,
    RateLimited, // 429, or 503 with Retry-After, once more after the wait or for too long
    Challenge,   // a bot challenge page (cf-mitigated: challenge)
};

// A redirect the download followed: the status that sent it and where to.
struct Redirect {
    long status = 0;
    std::string location; // the absolute address it sent the download to

    bool operator==(const Redirect&) const = default;
};

// What a site's robots.txt says about a page, for Googlebot.
enum class RobotsTxtAnswer {
    Unknown,    // not read: no answer, a server error, or the page itself gave none
    Allowed,    // the rules allow the page, or the site has no robots.txt
    Disallowed, // the rules close the page to the crawler
};

// The anchor whose rule decided an OK or No Follow verdict.
struct DecidingAnchor {
    DecidingAnchor() = default;
    DecidingAnchor(std::string hrefValue, std::string relValue, std::size_t position,
                   std::string shownText = {})
        : href(std::move(hrefValue)), rel(std::move(relValue)), index(position),
          text(std::move(shownText)) {}

    std::string href; // as the page wrote it
    std::string rel;
    std::size_t index = 0; // position among the page's anchors, from 0
    std::string text;      // what a reader sees of it (AnchorInfo::text)
    // It names the host without the "www." the link address has.
    bool withoutWww = false;

    bool operator==(const DecidingAnchor&) const = default;
};

// An anchor that carries the link address but does not count, and why.
struct NearMiss {
    std::string href;
    std::string reason; // in words, e.g. "followed by a path (/about)"

    bool operator==(const NearMiss&) const = default;
};

// How the parse of the page ended: read to its end, or ended at one of the
// parser's bounds, the page then read flattened or as far as the parser got.
enum class ParseEnding {
    Complete,    // the parser read the page as it is
    TooDeep,     // nested deeper than the parser may go
    Circling,    // the parser went round in circles
    TooMuchWork, // the parser crossed its memory or time bound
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
    // "sponsored" and/or "ugc" when the deciding anchor's rel has them:
    // besides "nofollow", the words that make it No Follow.
    std::vector<std::string> relSignals;
    // The redirects followed to the page judged, in order; empty when none.
    std::vector<Redirect> redirects;
    // The address of the page judged: the entry's, or the last redirect's.
    std::string finalUrl;
    Block blocked = Block::None;
    // How long the server asked to be left alone, in seconds, when it did.
    std::optional<std::int64_t> retryAfter;
    // Downloads made for the check, with a retry after a rate limit and the
    // second look before a lost link is recorded.
    int fetches = 0;
    // The verdict comes from the page as a headless browser rendered it.
    bool rendered = false;
    // Why a render that was wanted did not happen; the raw verdict stands.
    std::string renderError;
    // The page asks search engines not to index it: a meta robots or
    // googlebot tag, or an X-Robots-Tag header for every robot or for
    // Googlebot, says noindex or none.
    bool noindex = false;
    // The head's canonical address, resolved, when it names another page
    // than the one judged.
    std::optional<std::string> canonical;
    RobotsTxtAnswer robotsTxt = RobotsTxtAnswer::Unknown;
    // How the parse of the page ended.
    ParseEnding parse = ParseEnding::Complete;

    bool operator==(const CheckEvidence&) const = default;
};

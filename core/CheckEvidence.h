#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
    std::string reason; // in words, e.g. "followed by a path (/about)"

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

    bool operator==(const CheckEvidence&) const = default;
};

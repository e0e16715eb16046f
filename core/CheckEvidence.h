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
    // "sponsored" and/or "ugc" when the deciding anchor's rel has them.
    std::vector<std::string> relSignals;
    // How the parse of the page ended.
    ParseEnding parse = ParseEnding::Complete;

    bool operator==(const CheckEvidence&) const = default;
};

#pragma once

#include "core/AnchorInfo.h"
#include "core/CheckEvidence.h"
#include "engine/NestingGuard.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Parses a page with libtidy (its bytes read as PreparePageText says) and returns the anchors below
// its body element in document order. A page the parser rejects, or one without a body, yields no
// anchors. The parse is watched: a page the parser nests less deeply than kMaxNesting gives exactly
// what the parser makes of it; a deeper one is parsed again flattened (see NestingGuard.h).
std::vector<AnchorInfo> ExtractAnchors(std::string_view pageText);

// What a check reads from a page: the anchors ExtractAnchors gives, and
// the content of each <meta name="robots"> tag in its head.
struct PageSummary {
    std::vector<AnchorInfo> anchors;
    std::vector<std::string> robots;
    // And what it tells search engines about itself: the content of each
    // <meta name="googlebot">, and the href of the first
    // <link rel="canonical"> (empty when none), as written.
    std::vector<std::string> googlebot;
    std::string canonical;
    ParseEnding parse = ParseEnding::Complete; // why the page was not read as it is
};

// The work one parse of a page may take; a page is parsed at most three
// times (see SummarizePage). Memory is so many times the page's size,
// within a floor and a ceiling; processor time is a base and so much more
// per MiB, as a big page takes the parser a while even when it is sound.
struct ParseLimits {
    std::chrono::milliseconds time{8'000};
    std::chrono::milliseconds timePerMebibyte{250};
    std::size_t memoryPerByte = 64;
    std::size_t memoryFloor = std::size_t{64} * 1024 * 1024;
    std::size_t memoryCeiling = std::size_t{1024} * 1024 * 1024;
    // When set, the parse is abandoned at once (Stop, Ctrl+C).
    const std::atomic<bool>* stop = nullptr;
};

// contentType is the answer's Content-Type header, for the page's encoding.
PageSummary SummarizePage(std::string_view pageText, std::size_t maxDepth = kMaxNesting,
                          const ParseLimits& limits = {}, std::string_view contentType = {});

// What the parser makes of a page taken exactly as it is.
struct ParsedPage {
    std::vector<AnchorInfo> anchors;
    std::vector<std::string> robots; // content of each meta robots tag
    std::size_t depth = 0;           // elements on the deepest path of the tree, html included
    bool complete = true; // false when the parser went round in circles and was abandoned
    // The content of each meta googlebot tag, and the href of the first
    // canonical link.
    std::vector<std::string> googlebot;
    std::string canonical;
};

// Parses without the nesting guard, so a very deep page can exhaust the
// stack: only for comparing the guarded parse with the parser's own. A
// parse that goes round in circles is abandoned all the same.
ParsedPage ParsePage(std::string_view pageText);

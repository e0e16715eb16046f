#pragma once

#include <cstddef>
#include <string>
#include <utility>

inline constexpr std::size_t kLongestAnchorText = 200;

// An anchor of a parsed page: its raw href and rel attribute values, and
// the text a reader sees for it.
struct AnchorInfo {
    AnchorInfo() = default;
    AnchorInfo(std::string hrefValue, std::string relValue, std::string shownText = {})
        : href(std::move(hrefValue)), rel(std::move(relValue)), text(std::move(shownText)) {}

    std::string href;
    std::string rel;
    // The anchor's visible text, white space collapsed to single spaces and
    // trimmed, or the alt of an image in it when it has none; at most
    // kLongestAnchorText characters, cut between two characters.
    std::string text;

    bool operator==(const AnchorInfo&) const = default;
};

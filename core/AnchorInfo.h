#pragma once

#include <string>

// An anchor of a parsed page: its raw href and rel attribute values.
struct AnchorInfo {
    std::string href;
    std::string rel;

    bool operator==(const AnchorInfo&) const = default;
};

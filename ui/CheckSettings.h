#pragma once

#include <cstddef>

// How the window's worker checks: entries at once, requests per host and
// whether it starts with the window,
// kept in the program's settings file beside the window's placement. The
// defaults are the check command's.
struct CheckSettings {
    std::size_t atOnce = 16;
    std::size_t perHost = 2;
    // Start the checks as soon as the window opens, as Start would.
    bool startOnOpen = false;

    // The limits the dialog offers; stored values outside them are brought
    // inside.
    static constexpr std::size_t kMaxAtOnce = 64;
    static constexpr std::size_t kMaxPerHost = 16;

    static CheckSettings Load();
    void Save() const;

    bool operator==(const CheckSettings&) const = default;
};

#pragma once

#include "engine/InternalAddress.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// When a page is loaded in a headless browser and judged as it reads after
// its scripts ran. Auto renders only a page that has scripts and whose raw
// bytes do not carry the link: the one case where the scripts may add it.
enum class RenderMode { Auto, Always, Never };

// How pages are rendered. The waits are parameters so that tests can use
// short ones.
struct RenderSettings {
    RenderMode mode = RenderMode::Auto;
    std::string browser; // the browser's executable; empty: looked for on PATH
    // Longest time for one page, from the browser's start to its document.
    std::chrono::milliseconds timeLimit{30'000};
    // Script time given to a page after its load event. The browser's clock
    // is run forward while no request is pending, so timers of a few
    // seconds cost next to nothing in real time.
    std::chrono::milliseconds settleTime{5'000};
    // The browser's sandbox cannot start for root; only then, and only when
    // allowed, does the browser run without it.
    bool allowNoSandbox = false;
    // Which connected addresses are the user's own machine or network, where
    // the browser may not go from a page on the internet: the fetcher's rule.
    // Tests name their own, since every address they can serve from is a
    // loopback one. Called from several threads at once.
    std::function<bool(const std::string&)> isInternal = IsInternalAddress;
};

// "auto", "always", "never"; nullopt for anything else.
std::optional<RenderMode> RenderModeNamed(std::string_view name);
std::string_view RenderModeName(RenderMode mode);

// True when VELTRANE_RENDER_NO_SANDBOX=1 is in the environment.
bool NoSandboxAllowedByEnvironment();

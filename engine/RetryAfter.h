#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The wait a Retry-After header asks for, in seconds from now: its number of
// seconds, or the time until its HTTP date (0 for a date gone by). None for
// a value that is neither.
std::optional<std::int64_t> RetryAfterSeconds(std::string_view value, std::int64_t now);

// The shortest time a server that turned a check away is left alone: a
// "Retry-After: 0" would otherwise have it asked again at once, over and over.
inline constexpr std::int64_t kShortestRetrySeconds = 60;

// How long to leave a server alone after the refusals-th answer in a row
// that turned a check away (a 429, or a 503 naming a wait), the last of
// which named a wait of named seconds (none when it named none): what it
// named, but no less than a minute doubled for each refusal before it
// (60, 120, 240 s, ...), and no more than longest (an entry's interval: it
// is due again by then anyway), unless longest is shorter than the minute.
// The window's scheduler and a check's own second request both wait this.
std::int64_t RetryWaitSeconds(std::optional<std::int64_t> named, int refusals,
                              std::int64_t longest);

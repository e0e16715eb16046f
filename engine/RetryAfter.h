#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The wait a Retry-After header asks for, in seconds from now: its number of
// seconds, or the time until its HTTP date (0 for a date gone by). None for
// a value that is neither.
std::optional<std::int64_t> RetryAfterSeconds(std::string_view value, std::int64_t now);

#pragma once

#include <cstdint>
#include <optional>

// The time of a check: seconds since 1970-01-01 00:00 UTC. Every place that
// stamps or schedules a check asks here, so a test can hold time still.
std::int64_t NowSeconds();

// Makes NowSeconds return a fixed time until it is called with nothing.
void SetNowForTesting(std::optional<std::int64_t> seconds);

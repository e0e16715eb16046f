#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock, wrapped to a signed 32-bit value.
std::int32_t TickCount();

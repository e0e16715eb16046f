/*
 * Wraps the steady clock's milliseconds into 32 bits: 2147483648 comes out as -2147483648.
 */
#include "engine/TickCount.h"

#include <chrono>

std::int32_t TickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

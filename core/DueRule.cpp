#include "core/DueRule.h"

#include <cstdint>

std::int64_t IntervalSeconds(std::int32_t intervalHours) {
    // Wraps in 32 bits, as the interval always has, so stored lists keep
    // their schedule.
    const std::uint32_t wrapped = static_cast<std::uint32_t>(intervalHours) * 3600u;
    return wrapped;
}

bool IsDue(std::int64_t now, std::int64_t lastCheck, std::int32_t intervalHours) {
    // Unsigned arithmetic keeps a wild lastCheck from overflowing.
    const auto elapsed = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) -
                                                   static_cast<std::uint64_t>(lastCheck));
    if (elapsed < 0)
        return false;
    return elapsed > IntervalSeconds(intervalHours);
}

std::int64_t SecondsUntilDue(std::int64_t now, std::int64_t lastCheck, std::int32_t intervalHours) {
    if (IsDue(now, lastCheck, intervalHours))
        return 0;
    const auto elapsed = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) -
                                                   static_cast<std::uint64_t>(lastCheck));
    const std::int64_t interval = IntervalSeconds(intervalHours);
    // Not due: elapsed <= interval. A far-future lastCheck gives a wait too
    // long to count.
    if (elapsed < interval + 1 - INT64_MAX)
        return INT64_MAX;
    return interval + 1 - elapsed;
}

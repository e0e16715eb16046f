#pragma once

#include <cstdint>

// An entry's interval in seconds. The interval is formed in 32 bits and
// taken as unsigned, so -1 hours means practically never.
std::int64_t IntervalSeconds(std::int32_t intervalHours);

// True when an entry checked at lastCheck is due again at now: more than its
// interval later. A lastCheck in the future is never due.
bool IsDue(std::int64_t now, std::int64_t lastCheck, std::int32_t intervalHours);

// How many seconds after now the entry becomes due by the rule above; 0 when
// it is due already. The worker sleeps that long instead of asking again
// and again.
std::int64_t SecondsUntilDue(std::int64_t now, std::int64_t lastCheck, std::int32_t intervalHours);

#include "core/Clock.h"

#include <atomic>
#include <ctime>
#include <limits>

namespace {

constexpr std::int64_t kRealTime = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> g_fixedNow{kRealTime};

} // namespace

std::int64_t NowSeconds() {
    const std::int64_t fixed = g_fixedNow.load(std::memory_order_relaxed);
    return fixed != kRealTime ? fixed : static_cast<std::int64_t>(std::time(nullptr));
}

void SetNowForTesting(std::optional<std::int64_t> seconds) {
    g_fixedNow.store(seconds.value_or(kRealTime), std::memory_order_relaxed);
}

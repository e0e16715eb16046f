/*
 * Checks IsDue at the edges of the interval, then checks SecondsUntilDue against IsDue over the
 * same rows, so the two must agree on the exact second.
 */
#include "core/DueRule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DueCase {
    const char* name;
    // Negative when the last check lies in the future.
    std::int64_t elapsed; // now - lastCheck
    std::int32_t intervalHours;
    bool due;
};

class DueRule : public testing::TestWithParam<DueCase> {};

TEST_P(DueRule, DecidesWhetherAnEntryIsChecked) {
    const std::int64_t now = 1'700'000'000;
    EXPECT_EQ(IsDue(now, now - GetParam().elapsed, GetParam().intervalHours), GetParam().due);
}

TEST_P(DueRule, SecondsUntilDueLandOnTheFirstDueSecond) {
    const std::int64_t now = 1'700'000'000;
    const std::int64_t last = now - GetParam().elapsed;
    const std::int32_t interval = GetParam().intervalHours;
    const std::int64_t wait = SecondsUntilDue(now, last, interval);
    if (GetParam().due) {
        EXPECT_EQ(wait, 0);
        return;
    }
    // A wait one second too long or too short fails one of the next two checks.
    ASSERT_GT(wait, 0);
    EXPECT_FALSE(IsDue(now + wait - 1, last, interval));
    EXPECT_TRUE(IsDue(now + wait, last, interval));
}

// The interval in seconds wraps at 32 bits, and elapsed time must exceed it. 1193047 * 3600 is
// 4294969200, which wraps to 1904, so 1905 is due. An interval of -1 wraps to 4294963696: that
// many seconds is not yet due, one more is.
INSTANTIATE_TEST_SUITE_P(
    Cases, DueRule,
    testing::Values(DueCase{"never_checked", 1'700'000'000, 12, true},
                    DueCase{"interval_zero_same_second", 0, 0, false},
                    DueCase{"interval_zero_one_second_later", 1, 0, true},
                    DueCase{"exactly_the_interval", 12 * 3600, 12, false},
                    DueCase{"one_second_past_the_interval", 12 * 3600 + 1, 12, true},
                    DueCase{"minus_one_wraps_to_almost_never", 4294967296LL - 3600, -1, false},
                    DueCase{"minus_one_past_its_wrapped_value", 4294967296LL - 3599, -1, true},
                    DueCase{"product_wraps_in_32_bits", 1905, 1193047, true},
                    DueCase{"last_check_in_the_future", -10, 0, false},
                    DueCase{"half_way_through_the_interval", 6 * 3600, 12, false},
                    DueCase{"far_past_is_always_due", 4294967296LL * 3, -1, true}),
    [](const testing::TestParamInfo<DueCase>& row) { return std::string(row.param.name); });

} // namespace

/*
 * Checks how a Result behaves in its two states, holding a value or a Failure with its reason,
 * through a helper that yields either on demand.
 */
#include "core/Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Result<std::vector<int>> Numbers(bool fail) {
    if (fail)
        return Failure{"no numbers today"};
    return std::vector<int>{1, 2, 3};
}

TEST(Result, CarriesTheValueOrTheReason) {
    const Result<std::vector<int>> good = Numbers(false);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), 3u);
    EXPECT_EQ(good.Reason(), "");
    const Result<std::vector<int>> bad = Numbers(true);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.Reason(), "no numbers today");
}

// A loop over the value of a temporary must not read a value already gone;
// ASan reports it if it does.
TEST(Result, ValueOfATemporaryOutlivesTheTemporary) {
    int sum = 0;
    // Operator * on a temporary has to give the vector by value: the loop keeps that alive, while
    // before C++23 the Result itself is gone before the first pass.
    for (const int n : *Numbers(false))
        sum += n;
    EXPECT_EQ(sum, 6);
}

TEST(Result, ValueOrGivesTheFallbackOnlyWhenItFailed) {
    EXPECT_EQ(Numbers(false).ValueOr({7}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Numbers(true).ValueOr({7}), std::vector<int>{7});
}

TEST(Result, WithoutAValueSaysOnlyWhetherItWorked) {
    // Default construction means success here, since there is no value to pass.
    const Result<> done;
    EXPECT_TRUE(done);
    const Result<> failed = Failure{"disk full"};
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Reason(), "disk full");
}

} // namespace

/*
 * Checks the text for each status code, and the local time text under two time zones set through
 * TZ.
 */
#include "core/EntryText.h"
#include "tests/support/StatusTextCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

class StatusTexts : public testing::TestWithParam<StatusTextCase> {};

TEST_P(StatusTexts, NameEachVerdictAndNothingElse) {
    EXPECT_EQ(StatusText(static_cast<LinkStatus>(GetParam().code)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, StatusTexts, testing::ValuesIn(StatusTextCases()));

TEST(CheckTimeText, LocalTimeWithTwoBlanksEmptyWhenNeverChecked) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CheckTimeText(1700000000), "2023-11-14  22:13:20");
    EXPECT_EQ(CheckTimeText(0), "");
    // A year too large for the calendar conversion must give empty text.
    EXPECT_EQ(CheckTimeText(std::numeric_limits<std::int64_t>::max()), "");
    setenv("TZ", "CET-1", 1); // one hour east, no daylight saving
    tzset();
    EXPECT_EQ(CheckTimeText(1700000000), "2023-11-14  23:13:20");
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take up the restored zone, so later tests are unaffected.
    tzset();
}

} // namespace

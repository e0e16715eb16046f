// The status bar's count of the list: which verdicts count together, which
// parts are left out, and how the parts read.
#include "ui/ListTotals.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct TotalsCase {
    const char* name;
    std::vector<LinkStatus> statuses;
    std::size_t lost;
    const char* text;
};

void PrintTo(const TotalsCase& row, std::ostream* out) {
    *out << row.name;
}

class ListTotalsTest : public testing::TestWithParam<TotalsCase> {};

TEST_P(ListTotalsTest, CountsEachVerdictAndLeavesOutWhatIsNone) {
    ListTotals totals;
    for (const LinkStatus status : GetParam().statuses)
        totals.Count(status);
    totals.lost = GetParam().lost;
    EXPECT_EQ(totals.Text().toStdString(), GetParam().text);
}

using enum LinkStatus;

INSTANTIATE_TEST_SUITE_P(
    Lists, ListTotalsTest,
    testing::Values(TotalsCase{"empty_list", {}, 0, ""},
                    TotalsCase{"nothing_checked_yet", {Unchecked, Unchecked}, 0, "2 unchecked"},
                    TotalsCase{"every_verdict_in_order",
                               {Unchecked, ServerError, NotFound, NoFollow, Ok, Ok},
                               1,
                               "2 OK \u00b7 1 No Follow \u00b7 1 Not Found \u00b7 1 error \u00b7 "
                               "1 unchecked \u00b7 1 lost"},
                    TotalsCase{"http_and_server_errors_count_together",
                               {HttpError, ServerError, HttpError},
                               0,
                               "3 errors"},
                    TotalsCase{"lost_links_counted_beside_their_verdicts",
                               {NotFound, NoFollow},
                               2,
                               "1 No Follow \u00b7 1 Not Found \u00b7 2 lost"}),
    [](const testing::TestParamInfo<TotalsCase>& row) { return std::string(row.param.name); });

} // namespace

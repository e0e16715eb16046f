#include "core/ReferringPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Visit = std::pair<const char*, std::int64_t>;

std::vector<ReferringPage> Tally(const std::vector<Visit>& visits) {
    CReferringPages pages;
    for (const auto& [address, time] : visits)
        pages.Add(address, time);
    return pages.Pages();
}

// Three rotated logs of one site: the newest, the one before and the oldest.
const std::vector<Visit> kNewest = {{"https://a.example/", 300}, {"https://b.example/", 310}};
const std::vector<Visit> kMiddle = {{"https://a.example/", 200}, {"https://a.example/", 250}};
const std::vector<Visit> kOldest = {{"https://b.example/", 100}, {"https://c.example/", 120}};

TEST(ReferringPages, CountsVisitsWithFirstAndLastSeen) {
    std::vector<Visit> all;
    for (const auto* log : {&kOldest, &kMiddle, &kNewest})
        all.insert(all.end(), log->begin(), log->end());
    const std::vector<ReferringPage> expected = {{"https://a.example/", 3, 200, 300},
                                                 {"https://b.example/", 2, 100, 310},
                                                 {"https://c.example/", 1, 120, 120}};
    EXPECT_EQ(Tally(all), expected);
}

TEST(ReferringPages, RotatedLogsInAnyOrderGiveTheSamePages) {
    std::vector<const std::vector<Visit>*> logs = {&kOldest, &kMiddle, &kNewest};
    std::vector<Visit> first;
    for (const auto* log : logs)
        first.insert(first.end(), log->begin(), log->end());
    const std::vector<ReferringPage> expected = Tally(first);
    std::ranges::sort(logs);
    do {
        std::vector<Visit> all;
        for (const auto* log : logs)
            all.insert(all.end(), log->begin(), log->end());
        EXPECT_EQ(Tally(all), expected);
    } while (std::ranges::next_permutation(logs).found);
}

TEST(ReferringPages, AddressesDifferingInQueryAreTwoPages) {
    const std::vector<ReferringPage> pages =
        Tally({{"https://a.example/?p=1", 5}, {"https://a.example/?p=2", 6}});
    ASSERT_EQ(pages.size(), 2u);
    // Equal visits: by address.
    EXPECT_EQ(pages[0].address, "https://a.example/?p=1");
    EXPECT_EQ(pages[1].address, "https://a.example/?p=2");
}

} // namespace

#include "LinkManager.h"

#include <gtest/gtest.h>

namespace {

LinkRecord Entry(std::int32_t id, const wchar_t* site) {
    LinkRecord record;
    record.id = id;
    record.siteUrl = site;
    record.linkUrl = L"example.org";
    return record;
}

TEST(LinkRegistry, UnknownIdGivesTheDefaultRecord) {
    CLinkManager registry;
    registry.AddLink(Entry(1, L"a"));
    EXPECT_EQ(registry.GetLink(99), LinkRecord{});
    EXPECT_EQ(registry.GetLink(99).id, -1);
}

TEST(LinkRegistry, KeepsAGivenIdEvenWhenTakenAndActsOnTheFirst) {
    CLinkManager registry;
    EXPECT_EQ(registry.AddLink(Entry(5, L"first")), 5);
    EXPECT_EQ(registry.AddLink(Entry(5, L"second")), 5);
    EXPECT_EQ(registry.GetLink(5).siteUrl, L"first");
    registry.RemoveLink(5);
    ASSERT_EQ(registry.GetLinks().size(), 1u);
    EXPECT_EQ(registry.GetLink(5).siteUrl, L"second");
}

TEST(LinkRegistry, GivesARecordWithoutIdAFreshOne) {
    CLinkManager registry;
    const std::int32_t id = registry.AddLink(Entry(-1, L"a"));
    EXPECT_NE(id, -1);
    EXPECT_EQ(registry.GetLinks().at(0).id, id);
}

TEST(LinkRegistry, UpdateOverwritesEveryFieldIncludingTheVerdict) {
    CLinkManager registry;
    registry.AddLink(Entry(3, L"a"));
    LinkRecord stale = registry.GetLink(3);
    stale.siteUrl = L"b";
    stale.intervalHours = 0;
    stale.enabled = false;
    stale.lastCheck = 1234;
    stale.status = LinkStatus::NoFollow;
    registry.UpdateLink(stale);
    EXPECT_EQ(registry.GetLink(3), stale);
    registry.UpdateLink(Entry(77, L"nobody")); // no such entry: nothing changes
    EXPECT_EQ(registry.GetLinks().size(), 1u);
}

TEST(LinkRegistry, RemovingTheMiddleEntryKeepsTheOrderOfTheRest) {
    CLinkManager registry;
    for (std::int32_t id : {1, 2, 3})
        registry.AddLink(Entry(id, L"x"));
    registry.RemoveLink(2);
    registry.RemoveLink(42);
    const auto links = registry.GetLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].id, 1);
    EXPECT_EQ(links[1].id, 3);
}

struct DueCase {
    const char* name;
    std::int64_t elapsed; // now - lastCheck
    std::int32_t intervalHours;
    bool due;
};

class DueRule : public testing::TestWithParam<DueCase> {};

TEST_P(DueRule, DecidesWhetherAnEntryIsChecked) {
    const std::int64_t now = 1'700'000'000;
    EXPECT_EQ(IsDue(now, now - GetParam().elapsed, GetParam().intervalHours), GetParam().due);
}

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
                    DueCase{"far_past_is_always_due", 4294967296LL * 3, -1, true}),
    [](const testing::TestParamInfo<DueCase>& info) { return std::string(info.param.name); });

} // namespace

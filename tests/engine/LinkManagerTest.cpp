/*
 * Checks the registry's bookkeeping without any network: adding, finding, updating, removing and
 * replacing records by id. Ids need not be unique, and most of the rules tested here follow from
 * that: lookup and removal act on the first match in list order. The id -1 marks a record without
 * one, both as a request for a fresh id when adding and as the sign of a failed lookup.
 */
#include "engine/LinkManager.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <set>

namespace {

LinkRecord Entry(std::int32_t id, const wchar_t* site) {
    return TestEntry({.id = id, .site = site, .link = L"example.org"});
}

TEST(LinkRegistry, UnknownIdGivesTheDefaultRecord) {
    CLinkManager registry;
    registry.AddLink(Entry(1, L"a"));
    // A missing id is no error; callers recognise it by the id -1 of the default record.
    EXPECT_EQ(registry.GetLink(99), LinkRecord{});
    EXPECT_EQ(registry.GetLink(99).id, -1);
}

TEST(LinkRegistry, KeepsAGivenIdEvenWhenTakenAndActsOnTheFirst) {
    CLinkManager registry;
    EXPECT_EQ(registry.AddLink(Entry(5, L"first")), 5);
    EXPECT_EQ(registry.AddLink(Entry(5, L"second")), 5);
    EXPECT_EQ(registry.GetLink(5).siteUrl, L"first");
    // Removes one record only, so the second with id 5 now becomes the one found.
    registry.RemoveLink(5);
    ASSERT_EQ(registry.GetLinks().size(), 1u);
    EXPECT_EQ(registry.GetLink(5).siteUrl, L"second");
}

TEST(LinkRegistry, GivesARecordWithoutIdAFreshOne) {
    CLinkManager registry;
    const std::int32_t id = registry.AddLink(Entry(-1, L"a"));
    EXPECT_NE(id, -1);
    EXPECT_EQ(registry.GetLinks().at(0).id, id);

    // Ids come from the clock; many entries are added within one millisecond.
    std::set<std::int32_t> ids{id};
    // Faster than the clock ticks, so the time alone would repeat ids. The set drops duplicates:
    // 1001 members, the first id plus a thousand, mean that none was given twice.
    for (int i = 0; i < 1000; ++i)
        ids.insert(registry.AddLink(Entry(-1, L"b")));
    EXPECT_EQ(ids.size(), 1001u);
    EXPECT_FALSE(ids.contains(-1));
}

TEST(LinkRegistry, UpdateOverwritesEveryFieldIncludingTheVerdict) {
    CLinkManager registry;
    registry.AddLink(Entry(3, L"a"));
    // A copy, so the changes below reach the registry only through UpdateLink, which finds the
    // record by its id.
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
    // Removing an unknown id leaves the list as it is.
    registry.RemoveLink(42);
    const auto links = registry.GetLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].id, 1);
    EXPECT_EQ(links[1].id, 3);
}

std::vector<std::int32_t> Ids(const CLinkManager& registry) {
    std::vector<std::int32_t> ids;
    for (const LinkRecord& record : registry.GetLinks())
        ids.push_back(record.id);
    return ids;
}

TEST(LinkRegistry, RemovingManyAtOnceActsAsRemovingEachInTurn) {
    CLinkManager batch;
    CLinkManager oneByOne;
    // Removing 1, 2, 1, 9 in turn gives 2 1 3 2 4, then 1 3 2 4, then 3 2 4, and 9 matches
    // nothing. Each mention takes out one record, so the repeated 1 removes both of its records
    // while one 2 survives. Treating the ids as a plain set would leave 3 4.
    for (std::int32_t id : {1, 2, 1, 3, 2, 4}) {
        batch.AddLink(Entry(id, L"x"));
        oneByOne.AddLink(Entry(id, L"x"));
    }
    const std::vector<std::int32_t> remove{1, 2, 1, 9};
    batch.RemoveLinks(remove);
    for (const std::int32_t id : remove)
        oneByOne.RemoveLink(id);
    EXPECT_EQ(Ids(batch), (std::vector<std::int32_t>{3, 2, 4}));
    EXPECT_EQ(Ids(batch), Ids(oneByOne));
    EXPECT_EQ(batch.GetLink(2).id, 2);
    EXPECT_EQ(batch.GetLink(1).id, -1);
}

TEST(LinkRegistry, ReplacingTheListKeepsGivenIdsAndGivesFreshUnusedOnes) {
    CLinkManager registry;
    registry.AddLink(Entry(1, L"a"));
    registry.AddLink(Entry(2, L"b"));
    // The old list is dropped, not merged: id 1 disappears and id 2 now has the new site. Fresh
    // ids must differ from each other and from the given 2, or a lookup would find the wrong
    // record.
    registry.ReplaceLinks({Entry(2, L"b2"), Entry(-1, L"new1"), Entry(-1, L"new2")});
    const std::vector<LinkRecord> links = registry.GetLinks();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].id, 2);
    EXPECT_EQ(links[0].siteUrl, L"b2");
    EXPECT_NE(links[1].id, -1);
    EXPECT_NE(links[1].id, 2);
    EXPECT_NE(links[2].id, links[1].id);
    EXPECT_NE(links[2].id, 2);
    EXPECT_EQ(registry.GetLink(links[2].id).siteUrl, L"new2");
    EXPECT_EQ(registry.GetLink(1).id, -1);
}

} // namespace

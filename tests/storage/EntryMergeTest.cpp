#include "storage/EntryMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An entry written as its site, with an optional interval: "a" or "a/5".
LinkRecord Entry(const std::string& text) {
    LinkRecord record;
    const std::size_t slash = text.find('/');
    record.siteUrl = std::wstring(
        text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(slash, text.size())));
    if (slash != std::string::npos)
        record.intervalHours = std::stoi(text.substr(slash + 1));
    return record;
}

std::vector<LinkRecord> List(std::initializer_list<const char*> texts) {
    std::vector<LinkRecord> records;
    for (const char* text : texts)
        records.push_back(Entry(text));
    return records;
}

std::vector<std::string> Texts(const std::vector<LinkRecord>& records) {
    std::vector<std::string> texts;
    for (const LinkRecord& record : records) {
        std::string text(record.siteUrl.begin(), record.siteUrl.end());
        if (record.intervalHours != 12)
            text += "/" + std::to_string(record.intervalHours);
        texts.push_back(text);
    }
    return texts;
}

struct MergeCase {
    const char* name;
    std::vector<LinkRecord> base;
    std::vector<LinkRecord> mine;
    std::vector<LinkRecord> theirs;
    std::vector<std::string> merged;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeEntriesTable : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeEntriesTable, KeepsBothSidesChanges) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(Texts(MergeEntries(c.base, c.mine, c.theirs)), c.merged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeEntriesTable,
    testing::Values(
        MergeCase{
            "nobody_changed", List({"a", "b"}), List({"a", "b"}), List({"a", "b"}), {"a", "b"}},
        MergeCase{"each_side_removes_one",
                  List({"1", "2", "3", "4", "5"}),
                  List({"2", "3", "4", "5"}),
                  List({"1", "2", "3", "4"}),
                  {"2", "3", "4"}},
        MergeCase{
            "only_they_changed", List({"a", "b"}), List({"a", "b"}), List({"b", "c"}), {"b", "c"}},
        MergeCase{
            "only_i_changed", List({"a", "b"}), List({"b", "c"}), List({"a", "b"}), {"b", "c"}},
        MergeCase{"both_add_at_the_end",
                  List({"a"}),
                  List({"a", "m"}),
                  List({"a", "t"}),
                  {"a", "m", "t"}},
        MergeCase{"my_addition_follows_its_neighbour",
                  List({"a", "b", "c"}),
                  List({"a", "m", "b", "c"}),
                  List({"a", "b", "c", "t"}),
                  {"a", "m", "b", "c", "t"}},
        MergeCase{"my_addition_at_the_top",
                  List({"a", "b"}),
                  List({"m", "a", "b"}),
                  List({"a", "b"}),
                  {"m", "a", "b"}},
        MergeCase{"my_edit_stays_in_place",
                  List({"a", "b", "c"}),
                  List({"a", "b/5", "c"}),
                  List({"a", "b", "c", "t"}),
                  {"a", "b/5", "c", "t"}},
        MergeCase{"their_edit_stays_in_place",
                  List({"a", "b", "c"}),
                  List({"a", "b", "c"}),
                  List({"a", "b/5", "c"}),
                  {"a", "b/5", "c"}},
        MergeCase{"same_addition_on_both_sides_kept_once",
                  List({"a"}),
                  List({"a", "n"}),
                  List({"a", "n"}),
                  {"a", "n"}},
        MergeCase{"same_removal_on_both_sides", List({"a", "b"}), List({"a"}), List({"a"}), {"a"}},
        MergeCase{"one_of_two_equal_entries_removed",
                  List({"a", "a"}),
                  List({"a"}),
                  List({"a", "a", "b"}),
                  {"a", "b"}},
        MergeCase{"they_remove_what_i_follow",
                  List({"a", "b"}),
                  List({"a", "b", "m"}),
                  List({"a"}),
                  {"a", "m"}},
        MergeCase{"file_created_elsewhere", List({}), List({"m"}), List({"t"}), {"m", "t"}},
        MergeCase{
            "everything_removed_here", List({"a", "b"}), List({}), List({"a", "b", "t"}), {"t"}}),
    [](const testing::TestParamInfo<MergeCase>& row) { return std::string(row.param.name); });

TEST(KeepCheckResults, MatchingEntriesKeepIdVerdictAndTimeInOrderNewOnesStartUnchecked) {
    std::vector<LinkRecord> current = List({"a", "b", "a"});
    for (int i = 0; i < 3; ++i) {
        current[static_cast<std::size_t>(i)].id = 100 + i;
        current[static_cast<std::size_t>(i)].lastCheck = 1000 + i;
        current[static_cast<std::size_t>(i)].status = LinkStatus::Ok;
    }
    std::vector<LinkRecord> fresh = List({"a", "n", "a", "b/5"});
    fresh[1].id = 7;
    fresh[1].lastCheck = 9;

    const std::vector<LinkRecord> kept = KeepCheckResults(fresh, current);
    ASSERT_EQ(Texts(kept), Texts(fresh));
    EXPECT_EQ(kept[0].id, 100);
    EXPECT_EQ(kept[0].lastCheck, 1000);
    EXPECT_EQ(kept[0].status, LinkStatus::Ok);
    EXPECT_EQ(kept[1].id, -1);
    EXPECT_EQ(kept[1].lastCheck, 0);
    EXPECT_EQ(kept[1].status, LinkStatus::Unchecked);
    EXPECT_EQ(kept[2].id, 102);
    EXPECT_EQ(kept[2].lastCheck, 1002);
    EXPECT_EQ(kept[3].id, 101) << "a changed interval keeps the check of the same page";
    EXPECT_EQ(kept[3].lastCheck, 1001);
}

// Reading the list again after another program edited it: an entry with
// another site or link is a new one, its check having been of another page;
// one whose interval or enabled flag changed keeps its id, verdict, time
// and evidence. Exact matches are paired first, so a changed copy of one
// of two equal entries takes the results of the copy left over.
TEST(KeepCheckResults, OnlyAnEditedSiteOrLinkMakesANewEntry) {
    std::vector<LinkRecord> current = List({"a", "a", "b", "c"});
    for (std::size_t i = 0; i < current.size(); ++i) {
        current[i].id = 10 + static_cast<std::int32_t>(i);
        current[i].lastCheck = 1000 + static_cast<std::int64_t>(i);
        current[i].status = LinkStatus::NoFollow;
        current[i].evidence = CheckEvidence{};
        current[i].evidence->httpStatus = 200;
    }
    current[3].linkUrl = L"mysite.example";
    std::vector<LinkRecord> fresh = List({"a/48", "a", "x", "b", "c"});
    fresh[3].enabled = false;
    fresh[4].linkUrl = L"other.example";

    const std::vector<LinkRecord> kept = KeepCheckResults(fresh, current);
    ASSERT_EQ(kept.size(), fresh.size());
    const std::vector<std::int32_t> ids{kept[0].id, kept[1].id, kept[2].id, kept[3].id, kept[4].id};
    EXPECT_EQ(ids, (std::vector<std::int32_t>{11, 10, -1, 12, -1}));
    for (const std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(kept[i].status, LinkStatus::NoFollow) << i;
        ASSERT_TRUE(kept[i].evidence) << i;
        EXPECT_EQ(kept[i].evidence->httpStatus, 200);
        EXPECT_EQ(kept[i].intervalHours, fresh[i].intervalHours);
        EXPECT_EQ(kept[i].enabled, fresh[i].enabled);
    }
    for (const std::size_t i : {2u, 4u}) {
        EXPECT_EQ(kept[i].status, LinkStatus::Unchecked) << i;
        EXPECT_EQ(kept[i].lastCheck, 0) << i;
        EXPECT_FALSE(kept[i].evidence) << i;
    }
}

} // namespace

#include "core/AnchorEvidence.h"
#include "core/Verdict.h"

#include <gtest/gtest.h>

namespace {

// Each row: a page's anchors for the link address ("mysite.example" unless the
// row names another), the verdict the rule gives and what the evidence says beside it.
struct FindingsCase {
    const char* name;
    std::vector<AnchorInfo> anchors;
    LinkStatus verdict;
    AnchorFindings findings;
    const char* link = "mysite.example";
};

void PrintTo(const FindingsCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

void PrintTo(const AnchorFindings& f, std::ostream* os) {
    if (f.anchor)
        *os << "anchor " << f.anchor->index << " " << f.anchor->href << " rel=" << f.anchor->rel;
    if (f.nearMiss)
        *os << "near miss " << f.nearMiss->href << ": " << f.nearMiss->reason;
    for (const std::string& signal : f.relSignals)
        *os << " signal " << signal;
}

namespace {

class ExplainAnchorsTable : public testing::TestWithParam<FindingsCase> {};

TEST_P(ExplainAnchorsTable, NamesWhatDecidedOrNearlyDid) {
    const FindingsCase& c = GetParam();
    // The evidence stands beside the rule: the verdict is the rule's own.
    EXPECT_EQ(JudgeAnchors(c.anchors, c.link), c.verdict);
    EXPECT_EQ(ExplainAnchors(c.anchors, c.link), c.findings);
}

const AnchorInfo kOther{"http://other.example/", ""};

AnchorFindings Decided(const char* href, const char* rel, std::size_t index,
                       std::vector<std::string> signals = {}, bool withoutWww = false) {
    DecidingAnchor anchor{href, rel, index};
    anchor.withoutWww = withoutWww;
    return {anchor, std::nullopt, std::move(signals)};
}

AnchorFindings Missed(const char* href, const char* reason) {
    return {std::nullopt, NearMiss{href, reason}, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainAnchorsTable,
    testing::Values(
        FindingsCase{"no_anchors", {}, LinkStatus::NotFound, {}},
        FindingsCase{"only_other_hosts", {kOther}, LinkStatus::NotFound, {}},
        FindingsCase{"followed_after_another",
                     {kOther, {"http://mysite.example/", "me"}},
                     LinkStatus::Ok,
                     Decided("http://mysite.example/", "me", 1)},
        FindingsCase{"followed_after_nofollow",
                     {{"mysite.example", "nofollow"}, {"www.mysite.example", ""}},
                     LinkStatus::Ok,
                     Decided("www.mysite.example", "", 1)},
        FindingsCase{"last_of_two_nofollow",
                     {{"mysite.example", "nofollow"}, kOther, {"mysite.example/", "nofollow"}},
                     LinkStatus::NoFollow,
                     Decided("mysite.example/", "nofollow", 2)},
        FindingsCase{"sponsored",
                     {{"http://mysite.example", "sponsored"}},
                     LinkStatus::NoFollow,
                     Decided("http://mysite.example", "sponsored", 0, {"sponsored"})},
        FindingsCase{"nofollow_ugc_in_capitals",
                     {{"http://mysite.example", "nofollow UGC"}},
                     LinkStatus::NoFollow,
                     Decided("http://mysite.example", "nofollow UGC", 0, {"ugc"})},
        FindingsCase{"sponsored_and_ugc",
                     {{"http://mysite.example", "ugc sponsored"}},
                     LinkStatus::NoFollow,
                     Decided("http://mysite.example", "ugc sponsored", 0, {"sponsored", "ugc"})},
        FindingsCase{"sponsored_as_part_of_a_word",
                     {{"http://mysite.example", "unsponsored"}},
                     LinkStatus::Ok,
                     Decided("http://mysite.example", "unsponsored", 0)},
        FindingsCase{"https_scheme",
                     {kOther, {"https://mysite.example/", ""}},
                     LinkStatus::Ok,
                     Decided("https://mysite.example/", "", 1)},
        FindingsCase{"bare_href_for_a_link_with_scheme",
                     {{"mysite.example/", ""}},
                     LinkStatus::NotFound,
                     Missed("mysite.example/", "no scheme, while the link address has one"),
                     "https://mysite.example"},
        FindingsCase{"followed_by_a_path",
                     {{"http://mysite.example/about", ""}},
                     LinkStatus::NotFound,
                     Missed("http://mysite.example/about", "followed by a path (/about)")},
        FindingsCase{"host_in_other_letter_case",
                     {{"http://MySite.example/", ""}},
                     LinkStatus::Ok,
                     Decided("http://MySite.example/", "", 0)},
        FindingsCase{"host_in_capitals",
                     {{"HTTPS://MYSITE.EXAMPLE", ""}},
                     LinkStatus::Ok,
                     Decided("HTTPS://MYSITE.EXAMPLE", "", 0)},
        FindingsCase{"path_in_other_letter_case",
                     {{"HTTP://MYSITE.EXAMPLE/About", ""}},
                     LinkStatus::NotFound,
                     Missed("HTTP://MYSITE.EXAMPLE/About", "followed by a path (/About)")},
        FindingsCase{"first_near_miss_is_named",
                     {{"//mysite.example/a", ""}, {"https://mysite.example/b", ""}},
                     LinkStatus::NotFound,
                     Missed("//mysite.example/a", "followed by a path (/a)")},
        FindingsCase{"query_after_a_path",
                     {{"https://mysite.example/about?utm_source=x", ""}},
                     LinkStatus::NotFound,
                     Missed("https://mysite.example/about?utm_source=x",
                            "followed by a path (/about?utm_source=x)")},
        FindingsCase{"other_subdomain_is_no_near_miss",
                     {{"http://blog.mysite.example/", ""}},
                     LinkStatus::NotFound,
                     {}},
        // Another page of the site after a nofollow link leaves it deciding.
        FindingsCase{"nofollow_then_path",
                     {{"mysite.example", "nofollow"}, {"http://mysite.example/contact", ""}},
                     LinkStatus::NoFollow,
                     Decided("mysite.example", "nofollow", 0)},
        FindingsCase{"path_letter_case",
                     {{"https://mysite.example/Blog/Post", ""}},
                     LinkStatus::NotFound,
                     Missed("https://mysite.example/Blog/Post", "letter case differs"),
                     "mysite.example/blog/post"},
        FindingsCase{"another_page_of_the_site",
                     {{"https://mysite.example/shop", ""}},
                     LinkStatus::NotFound,
                     Missed("https://mysite.example/shop", "another page of the site (/shop)"),
                     "mysite.example/blog/post"},
        FindingsCase{
            "deeper_page",
            {{"https://mysite.example/blog/post/comments", ""}},
            LinkStatus::NotFound,
            Missed("https://mysite.example/blog/post/comments", "followed by a path (/comments)"),
            "mysite.example/blog/post"},
        FindingsCase{"another_port",
                     {{"https://mysite.example:8443/", ""}},
                     LinkStatus::NotFound,
                     Missed("https://mysite.example:8443/", "another port (:8443)")},
        FindingsCase{"bare_host_for_a_link_with_www",
                     {{"https://mysite.example/", ""}},
                     LinkStatus::Ok,
                     Decided("https://mysite.example/", "", 0, {}, true),
                     "www.mysite.example"},
        FindingsCase{"no_near_miss_for_any_page",
                     {{"https://mysite.example/deep/page", "ugc"}},
                     LinkStatus::NoFollow,
                     Decided("https://mysite.example/deep/page", "ugc", 0, {"ugc"}),
                     "mysite.example/*"},
        FindingsCase{"near_miss_does_not_hide_a_later_link",
                     {{"https://mysite.example/about", ""}, {"http://mysite.example", ""}},
                     LinkStatus::Ok,
                     Decided("http://mysite.example", "", 1)}),
    [](const testing::TestParamInfo<FindingsCase>& row) { return std::string(row.param.name); });

struct RobotsCase {
    const char* name;
    const char* directives;
    bool nofollow;
};

class RobotsTable : public testing::TestWithParam<RobotsCase> {};

TEST_P(RobotsTable, FindsNofollowAmongTheDirectives) {
    EXPECT_EQ(RobotsSayNofollow(GetParam().directives), GetParam().nofollow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RobotsTable,
    testing::Values(RobotsCase{"empty", "", false}, RobotsCase{"nofollow", "nofollow", true},
                    RobotsCase{"in_a_list", "noindex, nofollow", true},
                    RobotsCase{"capitals_without_blank", "NOINDEX,NOFOLLOW", true},
                    RobotsCase{"none_means_nofollow_too", "none", true},
                    RobotsCase{"follow_only", "index, follow", false},
                    RobotsCase{"noindex_only", "noindex", false},
                    RobotsCase{"for_a_named_robot", "otherbot: nofollow", true},
                    RobotsCase{"named_robot_without_blank", "otherbot:nofollow", true},
                    RobotsCase{"part_of_a_word", "nofollowing", false}),
    [](const testing::TestParamInfo<RobotsCase>& row) { return std::string(row.param.name); });

struct NoindexCase {
    const char* name;
    const char* directives;
    bool noindex;
};

class NoindexTable : public testing::TestWithParam<NoindexCase> {};

TEST_P(NoindexTable, FindsNoindexForGooglebot) {
    EXPECT_EQ(RobotsSayNoindex(GetParam().directives), GetParam().noindex);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoindexTable,
    testing::Values(
        NoindexCase{"empty", "", false}, NoindexCase{"noindex", "noindex", true},
        NoindexCase{"in_a_list", "nofollow, NOINDEX", true},
        NoindexCase{"none_means_noindex_too", "none", true},
        NoindexCase{"nofollow_only", "nofollow", false},
        NoindexCase{"index", "index, follow", false},
        NoindexCase{"for_googlebot", "googlebot: noindex", true},
        NoindexCase{"for_googlebot_in_capitals", "Googlebot:noindex", true},
        NoindexCase{"for_another_robot", "otherbot: noindex", false},
        NoindexCase{"name_reaches_the_next_directives", "otherbot: nofollow, noindex", false},
        NoindexCase{"until_the_next_name", "otherbot: noindex, googlebot: none", true},
        NoindexCase{"unnamed_before_a_name", "noindex, otherbot: nofollow", true},
        NoindexCase{"valued_directive_is_not_a_name", "max-snippet: 20, noindex", true},
        NoindexCase{"date_is_not_a_directive", "unavailable_after: 2030-01-01 noindex-day", false},
        NoindexCase{"part_of_a_word", "noindexing", false}),
    [](const testing::TestParamInfo<NoindexCase>& row) { return std::string(row.param.name); });

} // namespace

#include "core/RobotsTxt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace {

struct RobotsCase {
    const char* name;
    std::string robotsTxt;
    std::string path;
    bool allowed;
};

void PrintTo(const RobotsCase& c, std::ostream* os) {
    *os << c.name;
}

class RobotsTxtRules : public testing::TestWithParam<RobotsCase> {};

TEST_P(RobotsTxtRules, AnswerForGooglebot) {
    const RobotsCase& c = GetParam();
    EXPECT_EQ(RobotsTxt(c.robotsTxt, "googlebot").Allows(c.path), c.allowed) << c.robotsTxt;
}

const std::string kShop = "User-agent: *\nDisallow: /shop\nAllow: /shop/public\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RobotsTxtRules,
    testing::Values(
        RobotsCase{"empty_file", "", "/a", true},
        RobotsCase{"star_group", "User-agent: *\nDisallow: /private", "/private/a", false},
        RobotsCase{"other_path", "User-agent: *\nDisallow: /private", "/public", true},
        RobotsCase{"our_group_instead_of_star",
                   "User-agent: *\nDisallow: /\n\nUser-agent: Googlebot\nDisallow: /x", "/a", true},
        RobotsCase{"our_empty_group_instead_of_star",
                   "User-agent: *\nDisallow: /\n\nUser-agent: googlebot\nDisallow:", "/a", true},
        RobotsCase{"another_robots_group", "User-agent: bingbot\nDisallow: /", "/a", true},
        RobotsCase{"agent_with_version", "User-agent: Googlebot/2.1\nDisallow: /", "/a", false},
        RobotsCase{"agent_in_capitals", "USER-AGENT: GOOGLEBOT\nDISALLOW: /", "/a", false},
        RobotsCase{"longer_product_is_another", "User-agent: Googlebot-Image\nDisallow: /", "/a",
                   true},
        RobotsCase{"groups_for_us_combine",
                   "User-agent: googlebot\nDisallow: /a\nUser-agent: bingbot\nDisallow: /b\n"
                   "User-agent: googlebot\nDisallow: /c",
                   "/c", false},
        RobotsCase{"other_group_between_ours",
                   "User-agent: googlebot\nDisallow: /a\n"
                   "User-agent: bingbot\nDisallow: /b\nUser-agent: googlebot\nDisallow: /c",
                   "/b", true},
        RobotsCase{"several_agents_one_group",
                   "User-agent: bingbot\nUser-agent: googlebot\nDisallow: /x", "/x/y", false},
        RobotsCase{"longest_match_allows", kShop, "/shop/public/a", true},
        RobotsCase{"longest_match_disallows", kShop, "/shop/cart", false},
        RobotsCase{"allow_wins_a_tie", "User-agent: *\nDisallow: /page\nAllow: /page", "/page",
                   true},
        RobotsCase{"star_in_the_middle", "User-agent: *\nDisallow: /*.php", "/a/index.php?x=1",
                   false},
        RobotsCase{"star_without_match", "User-agent: *\nDisallow: /*.php", "/a/index.html", true},
        RobotsCase{"dollar_ends_the_path", "User-agent: *\nDisallow: /*.pdf$", "/doc.pdf", false},
        RobotsCase{"dollar_before_more", "User-agent: *\nDisallow: /*.pdf$", "/doc.pdf?page=2",
                   true},
        RobotsCase{"dollar_inside_is_a_character", "User-agent: *\nDisallow: /a$b", "/a$b/c",
                   false},
        RobotsCase{"query_pattern", "User-agent: *\nDisallow: /*?sessionid=", "/a?sessionid=7",
                   false},
        RobotsCase{"query_pattern_without_query",
                   "User-agent: *\nDisallow: /*?sessionid=", "/a/sessionid=7", true},
        RobotsCase{"escaped_pattern_raw_path", "User-agent: *\nDisallow: /caf%C3%A9",
                   "/caf\xC3\xA9/menu", false},
        RobotsCase{"raw_pattern_escaped_path", "User-agent: *\nDisallow: /caf\xC3\xA9",
                   "/caf%c3%a9", false},
        RobotsCase{"escaped_unreserved_character", "User-agent: *\nDisallow: /%7Euser", "/~user/a",
                   false},
        RobotsCase{"escaped_slash_is_not_a_slash", "User-agent: *\nDisallow: /a/b", "/a%2Fb", true},
        RobotsCase{"escaped_reserved_in_query", "User-agent: *\nDisallow: /r?u=https://a.example",
                   "/r?u=https%3A%2F%2Fa.example", false},
        RobotsCase{"rule_before_any_agent", "Disallow: /\nUser-agent: *\nAllow: /a", "/b", true},
        RobotsCase{"comments_and_blank_lines",
                   "# robots\nUser-agent: * # everyone\n\nDisallow: /x # not this\n", "/x", false},
        RobotsCase{"carriage_returns", "User-agent: *\r\nDisallow: /x\r\n", "/x", false},
        RobotsCase{"old_mac_line_ends", "User-agent: *\rDisallow: /x\r", "/x", false},
        RobotsCase{"byte_order_mark", "\xEF\xBB\xBFUser-agent: *\nDisallow: /", "/a", false},
        RobotsCase{"blank_instead_of_colon", "User-agent *\nDisallow /x", "/x", false},
        RobotsCase{"three_words_without_colon", "User-agent: *\nDisallow /x y", "/x", true},
        RobotsCase{"misspelt_disallow", "User-agent: *\nDissallow: /x", "/x", false},
        RobotsCase{"sitemap_inside_a_group",
                   "User-agent: *\nSitemap: http://a.example/s.xml\nDisallow: /x", "/x", false},
        RobotsCase{"pattern_without_slash", "User-agent: *\nDisallow: private", "/private", false},
        RobotsCase{"robots_txt_is_always_allowed", "User-agent: *\nDisallow: /", "/robots.txt",
                   true},
        RobotsCase{"empty_path_is_the_root", "User-agent: *\nDisallow: /$", "", false},
        RobotsCase{"many_stars_do_not_take_long",
                   "User-agent: *\nDisallow: /" + std::string(2000, '*') + "b",
                   "/" + std::string(5000, 'a'), true},
        RobotsCase{"other_record_ends_the_agent_lines",
                   "User-agent: googlebot\nCrawl-delay: 5\n\nUser-agent: bingbot\nDisallow: /x",
                   "/x", true}),
    [](const testing::TestParamInfo<RobotsCase>& row) { return std::string(row.param.name); });

// Only the start of a huge file is read, and a line the cut splits is not
// read as a shorter rule.
TEST(RobotsTxtSize, ReadsOnlyTheStartOfAHugeFile) {
    const std::string head = "User-agent: *\nDisallow: /early\n";
    std::string text = head + std::string(RobotsTxt::kMaxBytes - head.size() - 7, '#') +
                       "\nDisallow: /late-and-long\nDisallow: /beyond\n";
    const RobotsTxt robots(text, "googlebot");
    EXPECT_FALSE(robots.Allows("/early"));
    EXPECT_TRUE(robots.Allows("/late"));
    EXPECT_TRUE(robots.Allows("/beyond"));
}

// Rules in the manner of real sites' files, with the answers RFC 9309 gives
// for Googlebot; scripts/compare-robots-txt.py asks python3-protego the same.
struct ComparedCase {
    std::string name;
    std::string robotsTxt;
    std::string path;
    bool allowed;
};

std::vector<ComparedCase> ComparedCases() {
    std::ifstream in(std::string(CORE_FIXTURES) + "/robots_txt_compared.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    std::vector<ComparedCase> cases;
    for (const nlohmann::json& row : table)
        for (const nlohmann::json& check : row["checks"])
            cases.push_back(
                {row["name"].get<std::string>() + "_" + check["case"].get<std::string>(),
                 row["robots"], check["path"], check["allowed"]});
    return cases;
}

void PrintTo(const ComparedCase& c, std::ostream* os) {
    *os << c.name;
}

class RobotsTxtCompared : public testing::TestWithParam<ComparedCase> {};

TEST_P(RobotsTxtCompared, AnswerForGooglebot) {
    const ComparedCase& c = GetParam();
    EXPECT_EQ(RobotsTxt(c.robotsTxt, "googlebot").Allows(c.path), c.allowed) << c.path;
}

INSTANTIATE_TEST_SUITE_P(RealWorld, RobotsTxtCompared, testing::ValuesIn(ComparedCases()),
                         [](const testing::TestParamInfo<ComparedCase>& row) {
                             return row.param.name;
                         });

} // namespace

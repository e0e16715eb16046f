#include "core/RobotsTxt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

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
        RobotsCase{"other_record_keeps_the_agent_lines",
                   "User-agent: googlebot\nCrawl-delay: 5\n\nUser-agent: bingbot\nDisallow: /x",
                   "/x", false}),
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

// Google's robots.txt parser's tests (robots_test.cc in google/robotstxt),
// each expectation asked of this reader: Google asks whether a user agent
// may fetch a URL, this reader is asked the URL's path and query for a
// product token. Where RFC 9309 says plainly what Googlebot's parser does
// otherwise, the row has the RFC's answer and why Googlebot differs;
// docs/robots-txt.md lists those rows.
struct GoogleCase {
    std::string name;
    std::string robotsTxt;
    std::string agent;
    std::string path;
    bool allowed;
    const char* googlebotDiffers = nullptr; // the RFC's reason, when it does
};

void PrintTo(const GoogleCase& c, std::ostream* os) {
    *os << c.name;
}

// Google's tests of long lines build them to its limit, 2083 * 8 bytes with
// the line end, this way; the rule is then cut inside its last segment.
std::string LongPath(char filler, std::size_t keyLength) {
    const std::size_t maxLineLength = std::size_t{2083} * 8;
    std::string path = "/x/";
    while (path.size() < maxLineLength - 3 - keyLength + 1)
        path += filler;
    return path;
}

std::vector<GoogleCase> GooglesCases() {
    std::vector<GoogleCase> cases;
    const auto add = [&cases](std::string name, const std::string& robotsTxt,
                              const std::string& agent, const std::string& path, bool allowed,
                              const char* googlebotDiffers = nullptr) {
        cases.push_back({std::move(name), robotsTxt, agent, path, allowed, googlebotDiffers});
    };

    // The empty cases: no file, no agent, no address (the site's root).
    const std::string fooBotAll = "user-agent: FooBot\ndisallow: /\n";
    add("system_empty_file", "", "FooBot", "", true);
    add("system_empty_agent", fooBotAll, "", "", true);
    add("system_empty_address_is_the_root", fooBotAll, "FooBot", "", false);
    add("system_all_empty", "", "", "", true);

    // Key and value are separated by a colon, or by a blank where it is
    // plainly missing; unknown keys rule nothing.
    add("line_with_colon", fooBotAll, "FooBot", "/x/y", false);
    add("line_unknown_keys", "foo: FooBot\nbar: /\n", "FooBot", "/x/y", true);
    add("line_without_colon", "user-agent FooBot\ndisallow /\n", "FooBot", "/x/y", false);

    // Groups: blank lines end nothing, groups for the same agent combine,
    // consecutive user-agent lines share a group, rules before any
    // user-agent line are ignored.
    const std::string groups =
        "allow: /foo/bar/\n\nuser-agent: FooBot\ndisallow: /\nallow: /x/\n"
        "user-agent: BarBot\ndisallow: /\nallow: /y/\n\n\nallow: /w/\n"
        "user-agent: BazBot\n\nuser-agent: FooBot\nallow: /z/\ndisallow: /\n";
    add("groups_own_allow", groups, "FooBot", "/x/b", true);
    add("groups_combined_allow", groups, "FooBot", "/z/d", true);
    add("groups_other_groups_allow", groups, "FooBot", "/y/c", false);
    add("groups_second_group_allow", groups, "BarBot", "/y/c", true);
    add("groups_allow_after_blank_lines", groups, "BarBot", "/w/a", true);
    add("groups_other_groups_allow_for_bar", groups, "BarBot", "/z/d", false);
    add("groups_agent_lines_across_a_blank", groups, "BazBot", "/z/d", true);
    add("groups_rule_before_agents_foo", groups, "FooBot", "/foo/bar/", false);
    add("groups_rule_before_agents_bar", groups, "BarBot", "/foo/bar/", false);
    add("groups_rule_before_agents_baz", groups, "BazBot", "/foo/bar/", false);

    // Records other than rules do not end a group's user-agent lines.
    const std::string sitemapInAgents =
        "User-agent: BarBot\nSitemap: https://foo.bar/sitemap\nUser-agent: *\nDisallow: /\n";
    const std::string unknownInAgents =
        "User-agent: FooBot\nInvalid-Unknown-Line: unknown\nUser-agent: *\nDisallow: /\n";
    add("other_records_sitemap_star", sitemapInAgents, "FooBot", "/", false);
    add("other_records_sitemap_named", sitemapInAgents, "BarBot", "/", false);
    add("other_records_unknown_named", unknownInAgents, "FooBot", "/", false);
    add("other_records_unknown_star", unknownInAgents, "BarBot", "/", false);

    // Keys in any case.
    const std::vector<std::pair<std::string, std::string>> keyCases = {
        {"upper", "USER-AGENT: FooBot\nALLOW: /x/\nDISALLOW: /\n"},
        {"lower", "user-agent: FooBot\nallow: /x/\ndisallow: /\n"},
        {"camel", "uSeR-aGeNt: FooBot\nAlLoW: /x/\ndIsAlLoW: /\n"}};
    for (const auto& [spelling, robotsTxt] : keyCases) {
        add("keys_in_" + spelling + "_case_allow", robotsTxt, "FooBot", "/x/y", true);
        add("keys_in_" + spelling + "_case_disallow", robotsTxt, "FooBot", "/a/b", false);
    }

    // User-agent values in any case, read up to the first blank.
    const std::vector<std::pair<std::string, std::string>> agentCases = {
        {"upper", "User-Agent: FOO BAR\nAllow: /x/\nDisallow: /\n"},
        {"lower", "User-Agent: foo bar\nAllow: /x/\nDisallow: /\n"},
        {"camel", "User-Agent: FoO bAr\nAllow: /x/\nDisallow: /\n"}};
    for (const auto& [spelling, robotsTxt] : agentCases) {
        for (const std::string agent : {"Foo", "foo"}) {
            const std::string name = "agent_" + spelling + "_case_for_" + agent;
            add(name + "_allow", robotsTxt, agent, "/x/y", true);
            add(name + "_disallow", robotsTxt, agent, "/a/b", false);
        }
    }
    const std::string agentWithBlank =
        "User-Agent: *\nDisallow: /\nUser-Agent: Foo Bar\nAllow: /x/\nDisallow: /\n";
    add("agent_up_to_first_blank", agentWithBlank, "Foo", "/x/y", true);
    add("agent_with_blank_is_no_product_token", agentWithBlank, "Foo Bar", "/x/y", false);

    // The "*" group when no group names the crawler; no rules without one.
    const std::string global = "user-agent: *\nallow: /\nuser-agent: FooBot\ndisallow: /\n";
    const std::string onlyNamed = "user-agent: FooBot\nallow: /\nuser-agent: BarBot\n"
                                  "disallow: /\nuser-agent: BazBot\ndisallow: /\n";
    add("global_empty_file", "", "FooBot", "/x/y", true);
    add("global_named_group_first", global, "FooBot", "/x/y", false);
    add("global_star_group", global, "BarBot", "/x/y", true);
    add("global_no_group_applies", onlyNamed, "QuxBot", "/x/y", true);

    // Paths are compared with their case.
    add("path_case_same", "user-agent: FooBot\ndisallow: /x/\n", "FooBot", "/x/y", false);
    add("path_case_other", "user-agent: FooBot\ndisallow: /X/\n", "FooBot", "/x/y", true);

    // The longest match decides; an allow wins a tie; the named group
    // alone applies.
    add("longest_disallow_longer", "user-agent: FooBot\ndisallow: /x/page.html\nallow: /x/\n",
        "FooBot", "/x/page.html", false);
    const std::string allowPage = "user-agent: FooBot\nallow: /x/page.html\ndisallow: /x/\n";
    add("longest_allow_longer", allowPage, "FooBot", "/x/page.html", true);
    add("longest_allow_does_not_match", allowPage, "FooBot", "/x/", false);
    add("longest_tie_of_empty_rules", "user-agent: FooBot\ndisallow: \nallow: \n", "FooBot",
        "/x/page.html", true);
    add("longest_tie_of_root_rules", "user-agent: FooBot\ndisallow: /\nallow: /\n", "FooBot",
        "/x/page.html", true);
    const std::string folder = "user-agent: FooBot\ndisallow: /x\nallow: /x/\n";
    add("longest_without_slash", folder, "FooBot", "/x", false);
    add("longest_with_slash", folder, "FooBot", "/x/", true);
    add("longest_tie_of_same_rules",
        "user-agent: FooBot\ndisallow: /x/page.html\nallow: /x/page.html\n", "FooBot",
        "/x/page.html", true);
    const std::string pageOrHtml = "user-agent: FooBot\nallow: /page\ndisallow: /*.html\n";
    add("longest_wildcard_longer", pageOrHtml, "FooBot", "/page.html", false);
    add("longest_wildcard_does_not_match", pageOrHtml, "FooBot", "/page", true);
    const std::string dotOrHtml = "user-agent: FooBot\nallow: /x/page.\ndisallow: /*.html\n";
    add("longest_allow_longer_than_wildcard", dotOrHtml, "FooBot", "/x/page.html", true);
    add("longest_wildcard_only", dotOrHtml, "FooBot", "/x/y.html", false);
    const std::string namedOnly = "User-agent: *\nDisallow: /x/\nUser-agent: FooBot\n"
                                  "Disallow: /y/\n";
    add("longest_star_rules_do_not_apply", namedOnly, "FooBot", "/x/page", true);
    add("longest_named_rules_apply", namedOnly, "FooBot", "/y/page", false);

    // Percent-encoding. Googlebot's parser escapes the rules but compares
    // the address as given; both sides are escaped here.
    const std::string query = "/foo/bar?qux=taz&baz=http://foo.bar?tar&par";
    add("encoding_query_as_written", "User-agent: FooBot\nDisallow: /\nAllow: " + query + "\n",
        "FooBot", query, true);
    const std::string rawRule = "User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/\xE3\x83\x84\n";
    const std::string escapedRule = "User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/%E3%83%84\n";
    const char* const nonAsciiReason =
        "RFC 9309 2.2.2: octets outside US-ASCII in the address and in the rule must be "
        "percent-encoded before they are compared; Googlebot's parser leaves the address as given";
    add("encoding_raw_rule_escaped_path", rawRule, "FooBot", "/foo/bar/%E3%83%84", true);
    add("encoding_raw_rule_raw_path", rawRule, "FooBot", "/foo/bar/\xE3\x83\x84", true,
        nonAsciiReason);
    add("encoding_escaped_rule_escaped_path", escapedRule, "FooBot", "/foo/bar/%E3%83%84", true);
    add("encoding_escaped_rule_raw_path", escapedRule, "FooBot", "/foo/bar/\xE3\x83\x84", true,
        nonAsciiReason);
    const std::string escapedUnreserved =
        "User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/%62%61%7A\n";
    add("encoding_escaped_letters_plain_path", escapedUnreserved, "FooBot", "/foo/bar/baz", true,
        "RFC 9309 2.2.2: its table of examples matches \"/foo/bar/%62%61%7A\" as "
        "\"/foo/bar/baz\"; Googlebot's parser compares the escapes as written");
    add("encoding_escaped_letters_escaped_path", escapedUnreserved, "FooBot", "/foo/bar/%62%61%7A",
        true);
    // Google tests its escaping of rules on its own; asked of the matcher:
    add("encoding_rule_plain_ascii", "User-agent: FooBot\nDisallow: /a/b/c\n", "FooBot", "/a/b/c",
        false);
    add("encoding_rule_non_ascii", "User-agent: FooBot\nDisallow: /\xC3\xA1\n", "FooBot", "/%C3%A1",
        false);
    add("encoding_rule_escape_digits_case", "User-agent: FooBot\nDisallow: /%aa\n", "FooBot",
        "/%AA", false);

    // '*', '$' at the end, and '#' starting a comment.
    const std::string star = "User-agent: FooBot\nDisallow: /foo/bar/quz\nAllow: /foo/*/qux\n";
    add("star_no_match", star, "FooBot", "/foo/bar/quz", false);
    add("star_other_path", star, "FooBot", "/foo/quz", true);
    add("star_double_slash", star, "FooBot", "/foo//quz", true);
    add("star_other_segment", star, "FooBot", "/foo/bax/quz", true);
    const std::string dollar = "User-agent: FooBot\nDisallow: /foo/bar$\nAllow: /foo/bar/qux\n";
    add("dollar_exact", dollar, "FooBot", "/foo/bar", false);
    add("dollar_longer_allowed", dollar, "FooBot", "/foo/bar/qux", true);
    add("dollar_with_slash", dollar, "FooBot", "/foo/bar/", true);
    add("dollar_other_file", dollar, "FooBot", "/foo/bar/baz", true);
    const std::string comment = "User-agent: FooBot\n# Disallow: /\nDisallow: /foo/quz#qux\n"
                                "Allow: /\n";
    add("comment_line", comment, "FooBot", "/foo/bar", true);
    add("comment_after_rule", comment, "FooBot", "/foo/quz", false);

    // Googlebot's parser takes "Allow: /a/index.html" to allow "/a/" too.
    const std::string indexHtml = "User-Agent: *\nAllow: /allowed-slash/index.html\nDisallow: /\n";
    add("index_html_folder", indexHtml, "foobot", "/allowed-slash/", false,
        "RFC 9309 2.2.2: a rule matches the paths that start with it, and the longest "
        "match decides; only \"Disallow: /\" matches \"/allowed-slash/\", where Googlebot's "
        "parser adds an allow for the folder of an allowed index.html");
    add("index_html_other_name", indexHtml, "foobot", "/allowed-slash/index.htm", false);
    add("index_html_exact", indexHtml, "foobot", "/allowed-slash/index.html", true);
    add("index_html_other_page", indexHtml, "foobot", "/anyother-url", false);

    // A long line is read to its limit, and the rule cut there counts.
    const std::string longDisallow = LongPath('a', std::string("disallow: ").size());
    const std::string cutDisallow = "user-agent: FooBot\ndisallow: " + longDisallow + "/qux\n";
    add("long_line_other_path", cutDisallow, "FooBot", "/fux", true);
    add("long_line_cut_disallow", cutDisallow, "FooBot", longDisallow + "/fux", false);
    const std::string longA = LongPath('a', std::string("allow: ").size());
    const std::string longB = LongPath('b', std::string("allow: ").size());
    const std::string cutAllows =
        "user-agent: FooBot\ndisallow: /\nallow: " + longA + "/qux\nallow: " + longB + "/qux\n";
    add("long_line_root", cutAllows, "FooBot", "/", false);
    add("long_line_whole_allow", cutAllows, "FooBot", longA + "/qux", true);
    add("long_line_cut_allow", cutAllows, "FooBot", longB + "/fux", true);

    // Google's documentation of rules, path by path.
    const auto documented = [&add](const std::string& title, const std::string& allowRule,
                                   const std::vector<std::pair<std::string, bool>>& paths) {
        const std::string robotsTxt = "user-agent: FooBot\ndisallow: /\nallow: " + allowRule + "\n";
        int row = 0;
        for (const auto& [path, allowed] : paths)
            add("documented_" + title + "_" + std::to_string(++row), robotsTxt, "FooBot", path,
                allowed);
    };
    const std::vector<std::pair<std::string, bool>> fishPaths = {{"/bar", false},
                                                                 {"/fish", true},
                                                                 {"/fish.html", true},
                                                                 {"/fish/salmon.html", true},
                                                                 {"/fishheads", true},
                                                                 {"/fishheads/yummy.html", true},
                                                                 {"/fish.html?id=anything", true},
                                                                 {"/Fish.asp", false},
                                                                 {"/catfish", false},
                                                                 {"/?id=fish", false}};
    documented("fish", "/fish", fishPaths);
    std::vector<std::pair<std::string, bool>> fishStarPaths = fishPaths;
    fishStarPaths[7].first = "/Fish.bar"; // Google asks this one instead of "/Fish.asp"
    documented("fish_star", "/fish*", fishStarPaths);
    documented("fish_folder", "/fish/",
               {{"/bar", false},
                {"/fish/", true},
                {"/fish/salmon", true},
                {"/fish/?salmon", true},
                {"/fish/salmon.html", true},
                {"/fish/?id=anything", true},
                {"/fish", false},
                {"/fish.html", false},
                {"/Fish/Salmon.html", false}});
    documented("php", "/*.php",
               {{"/bar", false},
                {"/filename.php", true},
                {"/folder/filename.php", true},
                {"/folder/filename.php?parameters", true},
                {"//folder/any.php.file.html", true},
                {"/filename.php/", true},
                {"/index?f=filename.php/", true},
                {"/php/", false},
                {"/index?php", false},
                {"/windows.PHP", false}});
    documented("php_end", "/*.php$",
               {{"/bar", false},
                {"/filename.php", true},
                {"/folder/filename.php", true},
                {"/filename.php?parameters", false},
                {"/filename.php/", false},
                {"/filename.php5", false},
                {"/php/", false},
                {"/filename?php", false},
                {"/aaaphpaaa", false},
                {"//windows.PHP", false}});
    documented("fish_star_php", "/fish*.php",
               {{"/bar", false},
                {"/fish.php", true},
                {"/fishheads/catfish.php?parameters", true},
                {"/Fish.PHP", false}});
    add("precedence_short_allow", "user-agent: FooBot\nallow: /p\ndisallow: /\n", "FooBot", "/page",
        true);
    add("precedence_tie", "user-agent: FooBot\nallow: /folder\ndisallow: /folder\n", "FooBot",
        "/folder/page", true);
    add("precedence_wildcard_longer", "user-agent: FooBot\nallow: /page\ndisallow: /*.htm\n",
        "FooBot", "/page.htm", false);
    const std::string rootOnly = "user-agent: FooBot\nallow: /$\ndisallow: /\n";
    add("precedence_root_only", rootOnly, "FooBot", "/", true);
    add("precedence_root_only_page", rootOnly, "FooBot", "/page.html", false);

    // Line ends: LF, CRLF, CR, none at the end, mixed. Google counts the
    // records read; here bar's rule on the last line must be read, and
    // foo's group must end at bar's line.
    const std::vector<std::pair<std::string, std::string>> lineEnds = {
        {"lf", "User-Agent: foo\nAllow: /some/path\nUser-Agent: bar\n\n\nDisallow: /\n"},
        {"crlf",
         "User-Agent: foo\r\nAllow: /some/path\r\nUser-Agent: bar\r\n\r\n\r\nDisallow: /\r\n"},
        {"cr", "User-Agent: foo\rAllow: /some/path\rUser-Agent: bar\r\r\rDisallow: /\r"},
        {"no_final_end", "User-Agent: foo\nAllow: /some/path\nUser-Agent: bar\n\n\nDisallow: /"},
        {"mixed", "User-Agent: foo\nAllow: /some/path\r\nUser-Agent: bar\n\r\n\nDisallow: /"}};
    for (const auto& [ends, robotsTxt] : lineEnds) {
        add("line_ends_" + ends + "_last_rule", robotsTxt, "bar", "/x", false);
        add("line_ends_" + ends + "_groups", robotsTxt, "foo", "/x", true);
    }

    // Byte order marks, whole or in part, at the start only. Google counts
    // the records read; with "Disallow: /" after them, the answers show
    // which were.
    const std::string bomRules = "User-Agent: foo\nAllow: /AnyValue\nDisallow: /\n";
    add("bom_whole", "\xEF\xBB\xBF" + bomRules, "foo", "/other", false);
    add("bom_two_bytes", "\xEF\xBB" + bomRules, "foo", "/other", false);
    add("bom_one_byte", "\xEF" + bomRules, "foo", "/other", false);
    add("bom_broken_spoils_the_line", "\xEF\x11\xBF" + bomRules, "foo", "/other", true);
    add("bom_inside_spoils_the_line",
        "User-Agent: foo\n\xEF\xBB\xBF"
        "Allow: /AnyValue\nDisallow: /\n",
        "foo", "/AnyValue", false);
    return cases;
}

class GooglesExpectations : public testing::TestWithParam<GoogleCase> {};

TEST_P(GooglesExpectations, Answer) {
    const GoogleCase& c = GetParam();
    EXPECT_EQ(RobotsTxt(c.robotsTxt, c.agent).Allows(c.path), c.allowed)
        << "agent \"" << c.agent << "\"\n"
        << c.robotsTxt.substr(0, 400)
        << (c.googlebotDiffers
                ? std::string("\nGooglebot's parser answers otherwise; ") + c.googlebotDiffers
                : std::string());
}

// Rows where this reader answers as RFC 9309 says instead of as Googlebot's
// parser does end in "_rfc_not_googlebot".
INSTANTIATE_TEST_SUITE_P(Google, GooglesExpectations, testing::ValuesIn(GooglesCases()),
                         [](const testing::TestParamInfo<GoogleCase>& row) {
                             return row.param.name +
                                    (row.param.googlebotDiffers ? "_rfc_not_googlebot" : "");
                         });

} // namespace

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The rules a site's robots.txt gives one crawler, read as RFC 9309 says:
// the groups whose user-agent names the crawler's product token (compared
// without regard to case, and only the letters, '-' and '_' at the start
// of the line's value, so "Googlebot/2.1" names googlebot) are combined;
// without one, the "*" groups are. A group's user-agent lines end at its
// first rule: records other than rules ("Sitemap", "Crawl-delay") change
// no group. Of the rules whose pattern matches a
// path, the longest pattern decides, and an allow wins a tie. '*' in a
// pattern matches any run of characters and '$' at its end the end of the
// path. Both sides are compared percent-encoded the same way: escapes of
// unreserved characters undone, every other character but the path's '/'
// and the '?' before the query escaped, escape digits in upper case; so
// "/caf%c3%a9" matches "/café", and "?u=https://a" matches
// "?u=https%3A%2F%2Fa".
//
// Beyond the RFC, as the large crawlers do: a line whose key and value are
// separated by white space instead of a colon is read when it has exactly
// two words; common misspellings of "disallow" and "user-agent" count; a
// pattern that does not start with '/' or '*' gets a '/' in front; a
// UTF-8 byte order mark, whole or its first bytes, is skipped; a line is
// read only to kMaxLineBytes.
class RobotsTxt {
public:
    // The RFC asks crawlers to read at least this much; what follows it is
    // ignored, and so is a line it cuts.
    static constexpr std::size_t kMaxBytes = std::size_t{500} * 1024;

    // How much of a line is read, as Googlebot reads it: eight times the
    // longest address browsers take (2083), less one. The rest of the line
    // is ignored, and a rule cut there counts as its start.
    static constexpr std::size_t kMaxLineBytes = std::size_t{2083} * 8 - 1;

    RobotsTxt(std::string_view text, std::string_view productToken);

    // Whether the crawler may fetch the address with this path and query
    // ("/a/b?c"), as the address carries them.
    bool Allows(std::string_view pathAndQuery) const;

private:
    struct Rule {
        bool allow;
        std::string pattern; // normalised, '$' only as its last character
    };

    std::vector<Rule> m_rules;
};

#include "core/RobotsTxt.h"

#include "core/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text the rules are read from: without a UTF-8 byte order mark (or
// the first bytes of one, which editors that cut files leave), and cut to
// the size a crawler must read, without the line the cut splits.
std::string_view ReadablePart(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t markBytes = 0;
    while (markBytes < kByteOrderMark.size() && markBytes < text.size() &&
           text[markBytes] == kByteOrderMark[markBytes])
        ++markBytes;
    text.remove_prefix(markBytes);
    if (text.size() <= RobotsTxt::kMaxBytes)
        return text;
    text = text.substr(0, RobotsTxt::kMaxBytes);
    const std::size_t lastBreak = text.find_last_of("\r\n");
    return lastBreak == std::string_view::npos ? std::string_view() : text.substr(0, lastBreak);
}

// The lines, each cut to the length read of it.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, std::min(end, RobotsTxt::kMaxLineBytes)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

struct Record {
    std::string key; // in lower case
    std::string_view value;
};

// A line as key and value, without its comment; none for a line that holds
// no record.
std::optional<Record> ReadRecord(std::string_view line) {
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty())
        return std::nullopt;
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos)
        return Record{LowerAscii(Trimmed(line.substr(0, colon))), Trimmed(line.substr(colon + 1))};
    // "Disallow /private": forgiven when the line is two words and no more.
    const std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view value = Trimmed(line.substr(blank));
    if (value.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    return Record{LowerAscii(line.substr(0, blank)), value};
}

enum class Key { UserAgent, Allow, Disallow, Other };

Key KeyOf(const std::string& key) {
    constexpr std::array<std::string_view, 3> kUserAgent = {"user-agent", "useragent",
                                                            "user agent"};
    constexpr std::array<std::string_view, 6> kDisallow = {"disallow", "dissallow", "dissalow",
                                                           "disalow",  "diasllow",  "disallaw"};
    if (std::ranges::find(kUserAgent, key) != kUserAgent.end())
        return Key::UserAgent;
    if (std::ranges::find(kDisallow, key) != kDisallow.end())
        return Key::Disallow;
    return key == "allow" ? Key::Allow : Key::Other;
}

bool IsStar(std::string_view agent) {
    return agent.starts_with('*') && (agent.size() == 1 || IsBlank(agent[1]));
}

// Whether a user-agent line's value names the crawler: the product token
// is the value's leading run of letters, '-' and '_'.
bool NamesCrawler(std::string_view agent, std::string_view productToken) {
    const auto end = std::ranges::find_if_not(
        agent, [](unsigned char c) { return std::isalpha(c) || c == '-' || c == '_'; });
    const std::string_view token = agent.substr(0, static_cast<std::size_t>(end - agent.begin()));
    return !token.empty() && LowerAscii(token) == LowerAscii(productToken);
}

bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void AppendEscaped(std::string& out, unsigned char c) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

// Whether a character written as it is keeps that form in a comparison: an
// unreserved one, the path's '/' and the '?' that starts the query, and in
// a pattern its wildcards. Every other character is compared escaped.
bool KeptAsWritten(unsigned char c, bool inQuery, bool isPattern, bool isLast) {
    if (IsUnreserved(c))
        return true;
    if (isPattern && (c == '*' || (c == '$' && isLast)))
        return true;
    return !inQuery && (c == '/' || c == '?');
}

// One percent-encoding for both sides of a comparison, so that what a
// server takes for the same address compares equal: "/caf%c3%a9", "/café"
// and "/caf%C3%A9" all become "/caf%C3%A9", "/%7Euser" becomes "/~user",
// and ":" and "%3A" are the same. Only the path's own '/' differs from its
// escape, since "%2F" does not separate segments.
std::string Normalised(std::string_view text, bool isPattern) {
    std::string out;
    out.reserve(text.size());
    bool inQuery = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            const auto decoded = static_cast<unsigned char>(HexDigitValue(text[i + 1]) * 16 +
                                                            HexDigitValue(text[i + 2]));
            if (IsUnreserved(decoded))
                out += static_cast<char>(decoded);
            else
                AppendEscaped(out, decoded);
            i += 2;
        } else if (KeptAsWritten(c, inQuery, isPattern, i + 1 == text.size())) {
            inQuery = inQuery || c == '?';
            out += static_cast<char>(c);
        } else {
            AppendEscaped(out, c);
        }
    }
    return out;
}

std::string PatternOf(std::string_view value) {
    std::string pattern = Normalised(value, true);
    if (!pattern.starts_with('/') && !pattern.starts_with('*'))
        pattern.insert(0, 1, '/');
    return pattern;
}

// Whether pattern matches the start of path (all of it with a final '$').
// The set of places in path the pattern so far can reach is kept, so a
// pattern full of '*' costs its length times the path's, never more.
bool Matches(std::string_view pattern, std::string_view path) {
    std::vector<std::size_t> reached = {0};
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '$' && i + 1 == pattern.size())
            return reached.back() == path.size();
        next.clear();
        if (c == '*') {
            for (std::size_t at = reached.front(); at <= path.size(); ++at)
                next.push_back(at);
        } else {
            for (const std::size_t at : reached)
                if (at < path.size() && path[at] == c)
                    next.push_back(at + 1);
        }
        if (next.empty())
            return false;
        reached.swap(next);
    }
    return true;
}

} // namespace

RobotsTxt::RobotsTxt(std::string_view text, std::string_view productToken) {
    std::vector<Rule> ours;
    std::vector<Rule> everyones;
    bool namedUs = false;      // some group names the crawler
    bool groupIsOurs = false;  // the group being read names the crawler
    bool groupIsStar = false;  // the group being read is for every crawler
    bool inAgentLines = false; // no rule since the last user-agent line
    bool seenAgent = false;
    for (const std::string_view line : Lines(ReadablePart(text))) {
        const std::optional<Record> record = ReadRecord(line);
        if (!record)
            continue;
        const Key key = KeyOf(record->key);
        if (key == Key::UserAgent) {
            if (!inAgentLines)
                groupIsOurs = groupIsStar = false;
            inAgentLines = seenAgent = true;
            const bool namesUs = NamesCrawler(record->value, productToken);
            namedUs = namedUs || namesUs;
            groupIsOurs = groupIsOurs || namesUs;
            groupIsStar = groupIsStar || IsStar(record->value);
            continue;
        }
        // Sitemaps and the like rule nothing and leave the groups as they
        // are: in "User-agent: a / Sitemap: ... / User-agent: b / Disallow: /x"
        // the rule is a's and b's. Only a rule ends the user-agent lines.
        if (key == Key::Other)
            continue;
        inAgentLines = false;
        if (!seenAgent || record->value.empty())
            continue; // an empty rule allows what it would name: nothing to keep
        const Rule rule{key == Key::Allow, PatternOf(record->value)};
        if (groupIsOurs)
            ours.push_back(rule);
        if (groupIsStar)
            everyones.push_back(rule);
    }
    m_rules = namedUs ? std::move(ours) : std::move(everyones);
}

bool RobotsTxt::Allows(std::string_view pathAndQuery) const {
    const std::string path = Normalised(pathAndQuery.empty() ? "/" : pathAndQuery, false);
    // The robots.txt itself may always be read.
    if (path == "/robots.txt")
        return true;
    std::size_t longestAllow = 0;
    std::size_t longestDisallow = 0;
    bool anyDisallow = false;
    for (const Rule& rule : m_rules) {
        if (!Matches(rule.pattern, path))
            continue;
        if (rule.allow) {
            longestAllow = std::max(longestAllow, rule.pattern.size());
        } else {
            longestDisallow = std::max(longestDisallow, rule.pattern.size());
            anyDisallow = true;
        }
    }
    return !anyDisallow || longestAllow >= longestDisallow;
}

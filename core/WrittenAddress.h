#pragma once

#include <optional>
#include <string>
#include <string_view>

// An address as a page or a person writes it, read the way a browser reads
// an http or https address, so that two spellings of one address compare
// equal: the scheme and host in any letter case, an empty path as "/", a
// default port written or not, escapes in either letter case, an escaped
// unreserved character as the character, a non-ASCII byte raw or escaped,
// blanks around it, tabs and line breaks inside it, backslashes for slashes
// and "." and ".." segments resolved. Forms without a scheme
// ("mysite.example/page", "www.mysite.example", "//mysite.example") read as
// a host and what follows it.
struct WrittenAddress {
    enum class Scheme {
        None,     // "mysite.example/page", "/page", ""
        Relative, // "//mysite.example/page"
        Http,
        Https,
        Other, // any other scheme: mailto:, ftp:, javascript:, ...
    };
    Scheme scheme = Scheme::None;
    std::string host; // in lower case, without user name or port
    std::string port; // the number without leading zeros; empty for none or the default
    std::string path; // "/" at least
    std::optional<std::string> query;    // after '?', when there is one
    std::optional<std::string> fragment; // after '#', when there is one

    bool operator==(const WrittenAddress&) const = default;
};

WrittenAddress ReadWrittenAddress(std::string_view text);

// The text without what browsers drop from an address before they read it:
// blanks and control characters around it, tabs and line breaks inside it.
std::string WithoutDroppedBlanks(std::string_view text);

// The text with its escapes in one form: the hex digits in upper case, an
// escaped unreserved character (letters, digits, "-._~") unescaped, an
// escaped non-ASCII byte unescaped, and a blank, quote, angle bracket,
// backtick, brace or control character escaped.
std::string NormalEscapes(std::string_view text);

#pragma once

#include <optional>
#include <string>
#include <string_view>

// What robots.txt and a canonical link are compared with: the parts of the
// address of a page. An address without a scheme is read as the fetcher
// reads it.
struct PageAddress {
    std::string origin;       // "http://host:80": scheme and host in lower case, port always
    std::string robotsTxtUrl; // the origin's robots.txt
    std::string pathAndQuery; // "/a/b?c", as the address carries them
};
// None for an address that is not http or https, or not an address.
std::optional<PageAddress> ParsePageAddress(std::string_view url);

// The canonical address canonicalHref names, resolved against the address of
// the page that carries it, when it is another page than that one; none
// when it is the same page (the fragment aside), or not an http or https
// address at all.
std::optional<std::string> CanonicalElsewhere(std::string_view canonicalHref,
                                              std::string_view pageUrl);

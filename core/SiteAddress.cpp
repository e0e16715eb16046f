#include "core/SiteAddress.h"

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeCharacter(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

bool HasScheme(std::string_view address) {
    std::size_t i = 0;
    while (i < address.size() && IsBlank(address[i]))
        ++i;
    if (i == address.size() || !IsAsciiLetter(address[i]))
        return false;
    while (i < address.size() && IsSchemeCharacter(address[i]))
        ++i;
    // "blog.example:8080/" names a host and its port, not a scheme.
    return i < address.size() && address[i] == ':' &&
           (i + 1 == address.size() || address[i + 1] < '0' || address[i + 1] > '9');
}

std::string WithDefaultScheme(const std::string& address) {
    if (address.empty() || HasScheme(address))
        return address;
    return "http://" + address;
}

std::string LinkForSite(std::string_view site) {
    while (!site.empty() && IsBlank(site.front()))
        site.remove_prefix(1);
    while (!site.empty() && IsBlank(site.back()))
        site.remove_suffix(1);
    std::string_view rest = site;
    if (HasScheme(rest)) {
        const std::size_t slashes = rest.find("//");
        rest = slashes == std::string_view::npos ? std::string_view() : rest.substr(slashes + 2);
    }
    const std::size_t path = rest.find_first_of("/?#");
    if (site.empty() || (path != std::string_view::npos && rest.substr(path) != "/"))
        return std::string(site);
    std::string link(site);
    if (link.ends_with('/'))
        link.pop_back();
    return link + "/*";
}

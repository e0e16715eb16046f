#include "core/ExcludedReferrers.h"

#include <cstddef>

namespace {

// Each name with its subdomains.
constexpr std::string_view kExcluded[] = {
    // Search engines.
    "bing.com", "duckduckgo.com", "baidu.com", "search.yahoo.com", "ecosia.org",
    // Social networks and their link redirectors. Reddit's comment pages
    // reach the site through out.reddit.com or with the bare host as referer,
    // and a post's page is one among thousands that scroll away: a whole
    // network is left out rather than its redirector alone.
    "facebook.com", "t.co", "x.com", "twitter.com", "instagram.com", "linkedin.com", "lnkd.in",
    "reddit.com",
    // Web mail.
    "outlook.live.com", "outlook.office.com", "mail.yahoo.com", "mail.proton.me"};

// Names excluded under any country domain: "google" stands for google.com,
// google.de, google.co.uk and their subdomains.
constexpr std::string_view kAnyCountry[] = {"google", "yandex"};

bool IsOrUnder(std::string_view host, std::string_view name) {
    if (host.size() == name.size())
        return host == name;
    return host.size() > name.size() && host.ends_with(name) &&
           host[host.size() - name.size() - 1] == '.';
}

// True when the labels after a name are a country or generic domain: one
// label (de, com), or a short one and another (co.uk, com.br).
bool IsCountryDomain(std::string_view tail) {
    const std::size_t dot = tail.find('.');
    if (tail.empty() || tail.front() == '.' || tail.back() == '.')
        return false;
    if (dot == std::string_view::npos)
        return true;
    return dot <= 3 && tail.find('.', dot + 1) == std::string_view::npos;
}

bool UnderAnyCountry(std::string_view host, std::string_view name) {
    // The name is the host's first label or follows a dot.
    for (std::size_t at = host.find(name); at != std::string_view::npos;
         at = host.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || host[at - 1] == '.') && end < host.size() && host[end] == '.' &&
            IsCountryDomain(host.substr(end + 1)))
            return true;
    }
    return false;
}

} // namespace

bool IsExcludedReferrerHost(std::string_view host) {
    for (const std::string_view name : kExcluded)
        if (IsOrUnder(host, name))
            return true;
    for (const std::string_view name : kAnyCountry)
        if (UnderAnyCountry(host, name))
            return true;
    return false;
}

#include "core/ReferrerFilter.h"

#include "core/AsciiCase.h"
#include "core/ExcludedReferrers.h"
#include "core/SiteAddress.h"

#include <cstddef>

namespace {

std::string_view WithoutWww(std::string_view host) {
    return host.starts_with("www.") ? host.substr(4) : host;
}

} // namespace

std::optional<std::string> ReferrerHost(std::string_view address) {
    std::size_t start = 0;
    if (StartsWithLowered(address, "http://"))
        start = 7;
    else if (StartsWithLowered(address, "https://"))
        start = 8;
    else
        return std::nullopt;
    std::string_view authority = address.substr(start);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host.empty())
        return std::nullopt;
    return LowerAscii(host);
}

CReferrerFilter::CReferrerFilter(std::string_view site) {
    std::string address(site);
    if (!HasScheme(address))
        address = "http://" + address;
    if (const std::optional<std::string> host = ReferrerHost(address))
        m_siteHost = WithoutWww(*host);
}

bool CReferrerFilter::Counts(std::string_view referer) const {
    const std::optional<std::string> host = ReferrerHost(referer);
    if (!host)
        return false;
    if (WithoutWww(*host) == m_siteHost)
        return false;
    return !IsExcludedReferrerHost(*host);
}

#pragma once

#include <optional>
#include <string>
#include <string_view>

// The host of an http or https address, as a log's Referer holds it: in
// lower case, without user name, port or final dot. None for another scheme
// ("android-app://…", "about:blank") or no host.
std::optional<std::string> ReferrerHost(std::string_view address);

// Decides which Referer values of a site's access log name another site's
// page that may link to it: an http or https address whose host is neither
// the site's own nor its www. twin, nor one of the excluded search engines
// and social or mail front ends (ExcludedReferrers.h).
class CReferrerFilter {
public:
    // site as the user gives it: "mysite.example", "https://www.mysite.example/"
    // or "mysite.example/*". False from Valid when it names no host.
    explicit CReferrerFilter(std::string_view site);

    bool Valid() const { return !m_siteHost.empty(); }
    bool Counts(std::string_view referer) const;

private:
    std::string m_siteHost; // without "www."
};

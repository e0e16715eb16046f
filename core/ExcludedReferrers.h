#pragma once

#include <string_view>

// The referring hosts whose pages are never candidates for the list: search
// engines, and the web front ends of social networks and mail, whose pages
// are results, feeds, messages or redirect stops that hold a link for one
// reader only. Kept in one place, ExcludedReferrers.cpp, and listed in the
// README:
//   google.*, yandex.*       any of their country domains (google.co.uk),
//                            mail.google.com among them
//   bing.com, duckduckgo.com, baidu.com, search.yahoo.com, ecosia.org
//   facebook.com, t.co, x.com, twitter.com, instagram.com, linkedin.com,
//   lnkd.in, reddit.com      (l. and m.facebook.com, out.reddit.com …)
//   outlook.live.com, outlook.office.com, mail.yahoo.com, mail.proton.me
// A name covers its subdomains. host is in lower case, without a port or a
// final dot.
bool IsExcludedReferrerHost(std::string_view host);

#pragma once

#include <string>
#include <string_view>

// True when the address, blanks at its start aside, begins with a scheme and
// its colon ("http:", "ftp:", "mailto:" …). A colon followed by a digit ends
// a host name before its port instead.
bool HasScheme(std::string_view address);

// The address a user typed for a page, with "http://" put in front when it
// names no scheme ("blog.example/post"), as a browser would read it. An
// address with a scheme, and an empty one, come back unchanged.
std::string WithDefaultScheme(const std::string& address);

// The link that counts a link to any page of the site the user names:
// "SITE/*" when site names a host alone ("mysite.example",
// "https://mysite.example/"), blanks around it trimmed; a site with a path
// ("mysite.example/blog/", "mysite.example/*") is the link as it is.
std::string LinkForSite(std::string_view site);

#pragma once

#include <optional>
#include <string>
#include <string_view>

// An http or https address, written in UTF-8, as a browser sends it: an
// international host name in punycode (IDNA2008, as browsers look it up),
// and the non-ASCII bytes, blanks, quotes, angle brackets, backticks and
// braces of its path, query and fragment percent-escaped. Whatever the
// process's locale, so a timer's run in the C locale asks for the same page
// as the window. A host name that is not a valid international name is left
// as it is, for the lookup to fail on.
std::string RequestAddress(std::string_view address);

// Where a reference (a Location header, a canonical link's href) leads from
// the http or https address base, as a browser resolves it: blanks and
// control characters around it and tabs and line breaks inside it dropped,
// backslashes read as slashes, "http:page" relative to an http base, a
// reference of a fragment alone the base page itself, and the result as
// RequestAddress writes it, its scheme and host in lower case and a
// default port left out. None when it leads to no http or https address, or
// cannot be read. With an empty base, the reference must be an http or https
// address itself: a site address is read this way.
std::optional<std::string> ResolvedAddress(std::string_view base, std::string_view reference);

#pragma once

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

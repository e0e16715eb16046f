#pragma once

#include <optional>
#include <string>
#include <string_view>

// The host of an http or https address as browsers read it (the URL
// standard's host parser): escapes undone, an international name in
// punycode and lower case, an IPv4 address in any of the forms browsers
// take ("0x7f.1", "127.1", "2130706433") written as four numbers, an IPv6
// address in its shortest form. None for a host browsers refuse: empty, a
// forbidden character (" #%/:<>?@[\]^|" and controls), an IPv4 number out
// of range, an IPv6 address that does not parse, a name IDNA refuses.
std::optional<std::string> UrlHost(std::string_view written);

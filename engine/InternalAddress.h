#pragma once

#include <string>

// Whether a numeric IPv4 or IPv6 address (as text) belongs to the user's own
// machine or network: loopback, link-local, private (RFC 1918, unique local)
// or unspecified, an IPv4 address inside IPv6 included. Text that is no
// address counts as internal, so that what cannot be judged is refused.
bool IsInternalAddress(const std::string& address);

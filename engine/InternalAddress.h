#pragma once

#include <string>

// Whether a numeric IPv4 or IPv6 address (as text) belongs to the user's own
// machine or network rather than to the internet: the address spaces a
// browser keeps public pages from reaching (loopback, private, shared
// carrier-grade NAT, benchmarking, link-local, unique local), plus the
// unspecified, site-local and multicast ones, and an internal IPv4 address
// written in any IPv6 form that reaches it (mapped, NAT64, 6to4). Text that
// is no address counts as internal, so that what cannot be judged is
// refused.
bool IsInternalAddress(const std::string& address);

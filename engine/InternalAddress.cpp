#include "engine/InternalAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using V4 = std::array<std::uint8_t, 4>;
using V6 = std::array<std::uint8_t, 16>;

bool IsInternalV4(const V4& a) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || // this network, private, loopback
           (a[0] == 100 && (a[1] & 0xC0) == 64) ||   // shared address space (carrier NAT)
           (a[0] == 169 && a[1] == 254) ||           // link-local
           (a[0] == 172 && (a[1] & 0xF0) == 16) ||   // private
           (a[0] == 192 && a[1] == 168) ||           // private
           (a[0] == 198 && (a[1] & 0xFE) == 18) ||   // benchmarking
           (a[0] & 0xF0) == 224;                     // multicast
}

// Whether a starts with the given bytes.
template <std::size_t N> bool StartsWith(const V6& a, const std::array<std::uint8_t, N>& prefix) {
    return std::equal(prefix.begin(), prefix.end(), a.begin());
}

V4 V4At(const V6& a, std::size_t offset) {
    return {a[offset], a[offset + 1], a[offset + 2], a[offset + 3]};
}

// The IPv4 host an IPv6 address reaches, for the forms that carry one.
bool IsInternalEmbeddedV4(const V6& a) {
    constexpr std::array<std::uint8_t, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    constexpr std::array<std::uint8_t, 12> kCompatible = {}; // the old ::a.b.c.d; :: and ::1 too
    constexpr std::array<std::uint8_t, 12> kNat64 = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    constexpr std::array<std::uint8_t, 2> k6to4 = {0x20, 0x02};
    if (StartsWith(a, kMapped) || StartsWith(a, kCompatible) || StartsWith(a, kNat64))
        return IsInternalV4(V4At(a, 12));
    return StartsWith(a, k6to4) && IsInternalV4(V4At(a, 2));
}

bool IsInternalV6(const V6& a) {
    return IsInternalEmbeddedV4(a) || (a[0] & 0xFE) == 0xFC || // unique local
           (a[0] == 0xFE && (a[1] & 0x80) == 0x80) ||          // link-local, site-local
           a[0] == 0xFF;                                       // multicast
}

} // namespace

bool IsInternalAddress(const std::string& address) {
    V4 v4{};
    if (inet_pton(AF_INET, address.c_str(), v4.data()) == 1)
        return IsInternalV4(v4);
    V6 v6{};
    if (inet_pton(AF_INET6, address.c_str(), v6.data()) == 1)
        return IsInternalV6(v6);
    return true;
}

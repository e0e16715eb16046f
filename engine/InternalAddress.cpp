#include "engine/InternalAddress.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace {

bool IsInternalV4(const std::array<std::uint8_t, 4>& a) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || // this host, private, loopback
           (a[0] == 169 && a[1] == 254) ||           // link-local
           (a[0] == 172 && (a[1] & 0xF0) == 16) ||   // private
           (a[0] == 192 && a[1] == 168);             // private
}

bool IsInternalV6(const std::array<std::uint8_t, 16>& a) {
    bool zeroTo10 = true;
    for (int i = 0; i < 10; ++i)
        zeroTo10 = zeroTo10 && a[i] == 0;
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d, or the old ::a.b.c.d)
    // reaches that IPv4 host.
    if (zeroTo10 && ((a[10] == 0xFF && a[11] == 0xFF) || (a[10] == 0 && a[11] == 0)))
        return IsInternalV4({a[12], a[13], a[14], a[15]}) ||
               (a[10] == 0 && a[12] == 0 && a[13] == 0 && a[14] == 0); // :: and ::1
    return (a[0] & 0xFE) == 0xFC ||                                    // unique local
           (a[0] == 0xFE && (a[1] & 0xC0) == 0x80);                    // link-local
}

} // namespace

bool IsInternalAddress(const std::string& address) {
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, address.c_str(), v4.data()) == 1)
        return IsInternalV4(v4);
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, address.c_str(), v6.data()) == 1)
        return IsInternalV6(v6);
    return true;
}

#include "engine/RequestAddress.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string Punycode(const std::string& host) {
    if (IsAscii(host))
        return host;
    // Browsers look names up by IDNA2008 with the UTS 46 mapping, and fall
    // back to the transitional form for names that only it allows.
    const std::array<int, 2> tries = {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_TRANSITIONAL};
    for (const int flags : tries) {
        char* ascii = nullptr;
        if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()),
                           reinterpret_cast<uint8_t**>(&ascii), flags) == IDN2_OK) {
            const std::unique_ptr<char, decltype(&idn2_free)> owned(ascii, &idn2_free);
            return owned.get();
        }
    }
    return host;
}

bool IsEscaped(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
           c == '}';
}

std::string Escaped(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsEscaped(byte)) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string RequestAddress(std::string_view address) {
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos)
        return Escaped(address);
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t pathStart = std::min(address.find_first_of("/?#", hostStart), address.size());
    std::string_view authority = address.substr(hostStart, pathStart - hostStart);
    std::string result(address.substr(0, hostStart));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        result += authority.substr(0, at + 1);
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        port = authority.substr(colon);
        authority = authority.substr(0, colon);
    }
    result += Punycode(std::string(authority));
    result += port;
    result += Escaped(address.substr(pathStart));
    return result;
}

#include "engine/UrlHost.h"

#include "core/AsciiCase.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::optional<std::string> Punycode(const std::string& host) {
    // Browsers look names up by IDNA2008 with the UTS 46 mapping, and fall
    // back to the transitional form for names that only it allows.
    const std::array<int, 2> tries = {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_TRANSITIONAL};
    for (const int flags : tries) {
        char* ascii = nullptr;
        if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()),
                           reinterpret_cast<uint8_t**>(&ascii), flags) == IDN2_OK) {
            const std::unique_ptr<char, decltype(&idn2_free)> owned(ascii, &idn2_free);
            return std::string(owned.get());
        }
    }
    return std::nullopt;
}

bool IsForbidden(unsigned char c) {
    constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
    return c <= 0x20 || c == 0x7F ||
           kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Larger than any part of an IPv4 address may be.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// One part of an IPv4 address: decimal, 0x hexadecimal or 0 octal; a value
// beyond any address counts as kTooLarge.
std::optional<std::uint64_t> Ipv4Number(std::string_view part) {
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = std::min(kTooLarge, value * static_cast<std::uint64_t>(radix) +
                                        static_cast<std::uint64_t>(digit));
    }
    return value;
}

std::vector<std::string_view> Labels(std::string_view host) {
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot - start));
        if (dot == std::string_view::npos)
            return labels;
        start = dot + 1;
    }
}

// Whether a name is read as an IPv4 address: its last label (a trailing dot
// aside) is a number.
bool EndsInANumber(std::string_view host) {
    std::vector<std::string_view> labels = Labels(host);
    if (labels.size() > 1 && labels.back().empty())
        labels.pop_back();
    const std::string_view last = labels.back();
    const bool digits = last.find_first_not_of("0123456789") == std::string_view::npos;
    return !last.empty() && (digits || Ipv4Number(last).has_value());
}

std::optional<std::string> Ipv4(std::string_view host) {
    std::vector<std::string_view> labels = Labels(host);
    if (labels.size() > 1 && labels.back().empty())
        labels.pop_back();
    if (labels.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view label : labels) {
        const std::optional<std::uint64_t> number =
            label.empty() ? std::nullopt : Ipv4Number(label);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    const std::size_t lastBits = 8 * (5 - numbers.size());
    if (numbers.back() >= (std::uint64_t{1} << lastBits))
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// An IPv6 address as the URL standard writes it: lower-case hexadecimal,
// the longest run of two or more zero pieces as "::", no dotted quad.
std::optional<std::string> Ipv6(std::string_view inside) {
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, std::string(inside).c_str(), bytes.data()) != 1)
        return std::nullopt;
    std::array<unsigned, 8> pieces{};
    for (std::size_t i = 0; i < 8; ++i)
        pieces[i] = bytes[2 * i] * 256u + bytes[2 * i + 1];
    std::size_t bestStart = 8, bestLength = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string text = "[";
    constexpr std::string_view kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += i == 0 ? "::" : ":";
            i += bestLength - 1;
            continue;
        }
        std::string piece;
        for (unsigned value = pieces[i]; value > 0 || piece.empty(); value /= 16)
            piece.insert(piece.begin(), kHex[value % 16]);
        text += piece;
        if (i < 7)
            text += ':';
    }
    return text + "]";
}

} // namespace

std::optional<std::string> UrlHost(std::string_view written) {
    if (written.starts_with('[')) {
        if (!written.ends_with(']'))
            return std::nullopt;
        return Ipv6(written.substr(1, written.size() - 2));
    }
    std::string host = PercentDecoded(written);
    if (host.empty())
        return std::nullopt;
    if (IsAscii(host)) {
        host = LowerAscii(host);
        // Names of ASCII letters IDNA would leave as they are, except for
        // "xn--" labels, which it checks.
        if (host.find("xn--") != std::string::npos) {
            std::optional<std::string> checked = Punycode(host);
            if (!checked)
                return std::nullopt;
            host = std::move(*checked);
        }
    } else {
        std::optional<std::string> ascii = Punycode(host);
        if (!ascii)
            return std::nullopt;
        host = std::move(*ascii);
    }
    for (const char c : host)
        if (IsForbidden(static_cast<unsigned char>(c)))
            return std::nullopt;
    return EndsInANumber(host) ? Ipv4(host) : std::optional(host);
}

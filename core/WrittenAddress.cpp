#include "core/WrittenAddress.h"

#include "core/AsciiCase.h"

#include <vector>

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsUnreserved(unsigned char c) {
    return IsAlpha(static_cast<char>(c)) || IsDigit(static_cast<char>(c)) || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// What a browser escapes when it reads an address's path or query.
bool IsEscapedByBrowsers(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
           c == '}';
}

void AppendEscape(std::string& out, unsigned char c) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// The scheme a text starts with, in lower case, or nothing. A name followed
// by a port number ("mysite.example:8080/page") is a host, not a scheme.
std::string SchemeOf(std::string_view text) {
    if (text.empty() || !IsAlpha(text.front()))
        return {};
    std::size_t colon = 0;
    while (colon < text.size() && (IsAlpha(text[colon]) || IsDigit(text[colon]) ||
                                   text[colon] == '+' || text[colon] == '-' || text[colon] == '.'))
        ++colon;
    if (colon == text.size() || text[colon] != ':')
        return {};
    const std::string_view rest = text.substr(colon + 1);
    const std::string_view port = rest.substr(0, rest.find_first_of("/\\?#"));
    if (!port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos)
        return {};
    return LowerAscii(text.substr(0, colon));
}

// The path with its "." and ".." segments resolved, as a browser resolves
// them; it starts with '/'.
std::string WithoutDotSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == std::string_view::npos;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.emplace_back();
        } else if (segment == ".") {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        start = end + 1;
    }
    std::string resolved;
    for (const std::string_view segment : segments) {
        resolved += '/';
        resolved += segment;
    }
    return resolved.empty() ? "/" : resolved;
}

// The port as a number without leading zeros, or empty for the scheme's
// default. Without a scheme either default counts.
std::string PortOf(std::string_view written, WrittenAddress::Scheme scheme) {
    while (written.size() > 1 && written.front() == '0')
        written.remove_prefix(1);
    using Scheme = WrittenAddress::Scheme;
    const bool httpDefault = written == "80" && scheme != Scheme::Https;
    const bool httpsDefault = written == "443" && scheme != Scheme::Http;
    if (httpDefault || httpsDefault)
        return {};
    return std::string(written);
}

void ReadAuthority(std::string_view authority, WrittenAddress& address) {
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    address.host = LowerAscii(NormalEscapes(host));
    address.port = PortOf(port, address.scheme);
}

} // namespace

std::string NormalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            const auto byte = static_cast<unsigned char>(HexDigitValue(text[i + 1]) * 16 +
                                                         HexDigitValue(text[i + 2]));
            if (IsUnreserved(byte) || byte >= 0x80)
                out += static_cast<char>(byte);
            else
                AppendEscape(out, byte);
            i += 2;
        } else if (c < 0x80 && IsEscapedByBrowsers(c)) {
            AppendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string WithoutDroppedBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    return cleaned;
}

WrittenAddress ReadWrittenAddress(std::string_view text) {
    using Scheme = WrittenAddress::Scheme;
    std::string cleaned = WithoutDroppedBlanks(text);
    WrittenAddress address;
    std::string_view rest = cleaned;
    const std::string scheme = SchemeOf(rest);
    if (scheme == "http" || scheme == "https") {
        address.scheme = scheme == "http" ? Scheme::Http : Scheme::Https;
        rest.remove_prefix(scheme.size() + 1);
    } else if (!scheme.empty()) {
        address.scheme = Scheme::Other;
        return address;
    }
    // Browsers read a backslash as a slash in http and https addresses, up
    // to the query.
    const std::size_t queryAt = rest.find_first_of("?#");
    for (std::size_t i = 0; i < rest.size() && i < queryAt; ++i)
        if (rest[i] == '\\')
            cleaned[static_cast<std::size_t>(rest.data() - cleaned.data()) + i] = '/';
    std::size_t slashes = 0;
    while (slashes < rest.size() && rest[slashes] == '/')
        ++slashes;
    if (address.scheme == Scheme::None && slashes >= 2)
        address.scheme = Scheme::Relative;
    // After a scheme, browsers skip any number of slashes before the host;
    // "http:/page" and "http:page" name no host.
    const bool hasAuthority = address.scheme == Scheme::None ? slashes == 0 : slashes >= 2;
    if (address.scheme != Scheme::None)
        rest.remove_prefix(slashes >= 2 ? slashes : 0);
    if (hasAuthority) {
        const std::size_t end = rest.find_first_of("/?#");
        ReadAuthority(rest.substr(0, end), address);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        address.fragment = NormalEscapes(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        address.query = NormalEscapes(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    const std::string path = NormalEscapes(rest);
    address.path = path.starts_with('/') ? WithoutDotSegments(path) : "/" + path;
    return address;
}

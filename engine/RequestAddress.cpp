#include "engine/RequestAddress.h"

#include "core/AsciiCase.h"
#include "core/WrittenAddress.h"
#include "engine/UrlHost.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

// The characters browsers escape in each part of an address, besides
// controls, blanks and non-ASCII bytes.
constexpr std::string_view kPathEscapes = "\"<>`{}";
constexpr std::string_view kQueryEscapes = "\"<>'";
constexpr std::string_view kFragmentEscapes = "\"<>`";
constexpr std::string_view kUserinfoEscapes = "\"<>`{}/:;=@[\\]^|?#";

std::string Escaped(std::string_view text, std::string_view escapes) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || escapes.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// A path segment browsers read as "." or "..", escaped dots included.
std::string_view DotSegment(std::string_view segment) {
    const std::string lowered = LowerAscii(segment);
    if (lowered == "." || lowered == "%2e")
        return ".";
    if (lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e")
        return "..";
    return segment;
}

std::string EscapedPath(std::string_view path) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        out += Escaped(DotSegment(path.substr(start, slash - start)), kPathEscapes);
        if (slash == path.size())
            return out;
        out += '/';
        start = slash + 1;
    }
}

// The path, query and fragment after an address's host, escaped part by
// part.
std::string EscapedRest(std::string_view rest) {
    const std::size_t hash = std::min(rest.find('#'), rest.size());
    const std::size_t question = std::min(rest.find('?'), hash);
    std::string out = EscapedPath(rest.substr(0, question));
    if (question < hash)
        out += "?" + Escaped(rest.substr(question + 1, hash - question - 1), kQueryEscapes);
    if (hash < rest.size())
        out += "#" + Escaped(rest.substr(hash + 1), kFragmentEscapes);
    return out;
}

// The user name and password before a host, with the "@" after them; an
// empty password goes, and so does an empty user name with it.
std::string EscapedUserinfo(std::string_view userinfo) {
    const std::size_t colon = std::min(userinfo.find(':'), userinfo.size());
    const std::string user = Escaped(userinfo.substr(0, colon), kUserinfoEscapes);
    const std::string password =
        colon < userinfo.size() ? Escaped(userinfo.substr(colon + 1), kUserinfoEscapes) : "";
    if (password.empty())
        return user.empty() ? "" : user + "@";
    return user + ":" + password + "@";
}

// "scheme://authority/rest" with each part as a browser writes it; none when
// the host is one browsers refuse, unless lenient, which keeps such a host
// as written.
std::optional<std::string> Written(std::string_view address, bool lenient) {
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos)
        return Escaped(address, kPathEscapes);
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t pathStart = std::min(address.find_first_of("/?#", hostStart), address.size());
    std::string_view authority = address.substr(hostStart, pathStart - hostStart);
    std::string result(address.substr(0, hostStart));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        result += EscapedUserinfo(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        port = authority.substr(colon);
        authority = authority.substr(0, colon);
    }
    std::optional<std::string> host = UrlHost(authority);
    if (!host && !lenient)
        return std::nullopt;
    result += host ? *host : std::string(authority);
    result += port;
    result += EscapedRest(address.substr(pathStart));
    return result;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::string Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return {};
    std::string value = text;
    curl_free(text);
    return value;
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme a reference starts with, in lower case, or nothing.
std::string SchemeOf(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0]))
        return {};
    std::size_t colon = 0;
    while (colon < text.size() &&
           (IsAlpha(text[colon]) || (text[colon] >= '0' && text[colon] <= '9') ||
            text[colon] == '+' || text[colon] == '-' || text[colon] == '.'))
        ++colon;
    return colon < text.size() && text[colon] == ':' ? LowerAscii(text.substr(0, colon))
                                                     : std::string();
}

bool IsSpecial(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

std::string WithoutLeadingSlashes(std::string_view text) {
    return std::string(text.substr(std::min(text.find_first_not_of('/'), text.size())));
}

// The reference as RFC 3986 resolution reads it, with the URL standard's
// readings for http and https: backslashes as slashes, any number of
// slashes before a host, and "http:page" relative to an http base. None
// when it names a scheme other than http and https.
std::optional<std::string> AsRfcReference(std::string reference, std::string_view baseScheme) {
    const std::string scheme = SchemeOf(reference);
    if (!scheme.empty() && !IsSpecial(scheme))
        return std::nullopt;
    const std::size_t queryAt = std::min(reference.find_first_of("?#"), reference.size());
    std::replace(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(queryAt), '\\',
                 '/');
    if (scheme.empty())
        return reference.starts_with("//") ? "//" + WithoutLeadingSlashes(reference) : reference;
    const std::string_view rest = std::string_view(reference).substr(scheme.size() + 1);
    if (scheme == baseScheme && !rest.starts_with("//"))
        return std::string(rest);
    return scheme + "://" + WithoutLeadingSlashes(rest);
}

} // namespace

std::string RequestAddress(std::string_view address) {
    return *Written(address, true);
}

std::optional<std::string> ResolvedAddress(std::string_view base, std::string_view reference) {
    const Url resolved(curl_url());
    if (!resolved)
        return std::nullopt;
    std::string baseScheme;
    if (!base.empty()) {
        if (curl_url_set(resolved.get(), CURLUPART_URL, std::string(base).c_str(),
                         CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
            return std::nullopt;
        baseScheme = LowerAscii(Part(resolved.get(), CURLUPART_SCHEME));
        if (!IsSpecial(baseScheme))
            return std::nullopt;
    }
    const std::string cleaned = WithoutDroppedBlanks(reference);
    std::optional<std::string> rfc = AsRfcReference(cleaned, baseScheme);
    if (!rfc)
        return std::nullopt;
    // Nothing, or a fragment alone, is the base page itself.
    if (!base.empty() && (rfc->empty() || rfc->starts_with('#'))) {
        curl_url_set(resolved.get(), CURLUPART_FRAGMENT, nullptr, 0);
        std::string page = Part(resolved.get(), CURLUPART_URL);
        if (!rfc->empty())
            page += "#" + Escaped(rfc->substr(1), kFragmentEscapes);
        return page;
    }
    std::optional<std::string> written;
    if (rfc->starts_with("//"))
        written = Written(baseScheme + ":" + *rfc, false);
    else if (rfc->find("://") != std::string::npos)
        written = Written(*rfc, false);
    else
        written = EscapedRest(*rfc);
    if (!written || curl_url_set(resolved.get(), CURLUPART_URL, written->c_str(),
                                 CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const std::string scheme = LowerAscii(Part(resolved.get(), CURLUPART_SCHEME));
    if (!IsSpecial(scheme) || Part(resolved.get(), CURLUPART_HOST).empty())
        return std::nullopt;
    const std::string port = Part(resolved.get(), CURLUPART_PORT);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        curl_url_set(resolved.get(), CURLUPART_PORT, nullptr, 0);
    return Part(resolved.get(), CURLUPART_URL);
}

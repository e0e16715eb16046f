#include "engine/HttpAddress.h"

#include "core/AsciiCase.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace {

bool IsAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The scheme the address starts with, in lower case, or nothing: letters,
// digits, '+', '-' and '.' from a letter up to a ':' that is not followed
// by a port number.
std::string SchemeOf(std::string_view address) {
    if (address.empty() || !IsAlpha(address.front()))
        return {};
    std::size_t colon = 0;
    while (colon < address.size() &&
           (IsAlpha(address[colon]) || IsDigit(address[colon]) || address[colon] == '+' ||
            address[colon] == '-' || address[colon] == '.'))
        ++colon;
    if (colon == address.size() || address[colon] != ':')
        return {};
    const std::string_view rest = address.substr(colon + 1);
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view port = rest.substr(0, end);
    const bool isPort = !port.empty() && port.find_first_not_of("0123456789") == port.npos;
    if (isPort)
        return {};
    return LowerAscii(address.substr(0, colon));
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

} // namespace

HttpAddress ParseHttpAddress(std::string_view address) {
    HttpAddress parsed;
    const std::string written = SchemeOf(address);
    if (!written.empty() && written != "http" && written != "https") {
        parsed.kind = HttpAddress::Kind::Refused;
        return parsed;
    }
    parsed.url = written.empty() ? "http://" + std::string(address) : std::string(address);
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // Without a guessing flag the parser takes the scheme as written, which
    // is then the one the transfer uses.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, parsed.url.c_str(), 0) != CURLUE_OK)
        return parsed;
    char* schemeText = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &schemeText, 0) != CURLUE_OK)
        return parsed;
    const std::unique_ptr<char, TextDeleter> scheme(schemeText);
    const std::string_view name(scheme.get());
    parsed.kind =
        name == "http" || name == "https" ? HttpAddress::Kind::Http : HttpAddress::Kind::Refused;
    return parsed;
}

bool HasHttpScheme(std::string_view address) {
    return StartsWithLowered(address, "http://") || StartsWithLowered(address, "https://");
}

#include "engine/PageAddress.h"

#include "core/AsciiCase.h"
#include "core/WrittenAddress.h"
#include "engine/RequestAddress.h"

#include <curl/curl.h>

#include <memory>
#include <tuple>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url Parsed(std::string_view text) {
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return url;
}

// One part of an address, as stored; empty when it has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return {};
    std::string value = text;
    curl_free(text);
    return value;
}

// "scheme://host:port" in lower case, with the port even when it is the
// scheme's own; none unless the scheme is http or https.
std::optional<std::string> Origin(CURLU* url) {
    const std::string scheme = LowerAscii(Part(url, CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    return scheme + "://" + LowerAscii(Part(url, CURLUPART_HOST)) + ":" +
           Part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string PathAndQuery(CURLU* url) {
    const std::string query = Part(url, CURLUPART_QUERY);
    return Part(url, CURLUPART_PATH) + (query.empty() ? "" : "?" + query);
}

} // namespace

std::optional<PageAddress> ParsePageAddress(std::string_view text) {
    const Url url = Parsed(text);
    const std::optional<std::string> origin = url ? Origin(url.get()) : std::nullopt;
    if (!origin)
        return std::nullopt;
    return PageAddress{*origin, *origin + "/robots.txt", PathAndQuery(url.get())};
}

std::optional<std::string> CanonicalElsewhere(std::string_view canonicalHref,
                                              std::string_view pageUrl) {
    if (canonicalHref.find_first_not_of(" \t\r\n\f") == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> canonical = ResolvedAddress(pageUrl, canonicalHref);
    if (!canonical)
        return std::nullopt;
    // The same page, whichever way either address spells it.
    const auto page = [](const WrittenAddress& address) {
        return std::tie(address.scheme, address.host, address.port, address.path, address.query);
    };
    if (page(ReadWrittenAddress(*canonical)) == page(ReadWrittenAddress(pageUrl)))
        return std::nullopt;
    if (const std::size_t hash = canonical->find('#'); hash != std::string::npos)
        canonical->erase(hash);
    return canonical;
}

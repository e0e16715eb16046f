#include "engine/PageFetcher.h"

#include "core/AsciiCase.h"
#include "core/TextConversion.h"
#include "core/Version.h"
#include "engine/HttpAddress.h"
#include "engine/RequestAddress.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

namespace {

// The value of a header line when it is the named header (name in lower
// case), without the white space around it.
std::optional<std::string> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithLowered(line, name))
        return std::nullopt;
    std::string_view value = line.substr(name.size() + 1);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && blank(value.back()))
        value.remove_suffix(1);
    return std::string(value);
}

// The address the last transfer's connection went to, when it made one.
std::string ConnectedAddress(CURL* handle) {
    char* address = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &address);
    return address ? address : "";
}

// Whether libcurl may send requests through a proxy: it takes one from
// these variables, as the program names none itself. A variable it would
// not use for the scheme at hand still counts, which only makes the fetcher
// resolve and pin a hop that needed no more than the socket check.
bool ProxyInEnvironment() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): read, not set
        if (value && *value)
            return true;
    }
    return false;
}

// The host of an address as a resolver takes it: a name in ASCII (an
// international one in punycode) or a number without the brackets of IPv6.
std::optional<std::string> HostOf(const std::string& url) {
    CURLU* parsed = curl_url();
    char* host = nullptr;
    std::optional<std::string> result;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, CURLU_PUNYCODE) == CURLUE_OK) {
        std::string_view name(host);
        if (name.size() > 2 && name.starts_with('[') && name.ends_with(']'))
            name = name.substr(1, name.size() - 2);
        result = std::string(name);
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return result;
}

std::vector<std::string> SystemAddresses(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const sockaddr* address = entry->ai_addr;
        const void* number = nullptr;
        if (entry->ai_family == AF_INET)
            number = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            number = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        char text[INET6_ADDRSTRLEN] = {};
        if (number && inet_ntop(entry->ai_family, number, text, sizeof text))
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

// The one address a pinned hop connects to: an IPv4 one when the host has
// one, which a proxy is likelier to reach than an IPv6 one.
std::string AddressToPin(const std::vector<std::string>& addresses) {
    const auto v4 = std::ranges::find_if(addresses, [](const std::string& address) {
        return address.find(':') == std::string::npos;
    });
    return v4 != addresses.end() ? *v4 : addresses.front();
}

// A hop that ends before anything is contacted.
FetchResult EndedHop(TransferEnding ending, CURLcode code) {
    FetchResult result;
    result.curlCode = code;
    result.ending = ending;
    if (ending == TransferEnding::Failed)
        result.error = curl_easy_strerror(code);
    return result;
}

// Where a redirect answer from url sends the download; none for any other
// answer. The Location is resolved as a browser resolves it (blanks, raw
// UTF-8, backslashes); one that leads to another scheme is left to
// libcurl's reading, for the next hop to refuse.
std::optional<std::string> RedirectTarget(CURL* handle, const std::string& url,
                                          const FetchResult& answer) {
    constexpr std::array<long, 5> kRedirects = {301, 302, 303, 307, 308};
    if (std::ranges::find(kRedirects, answer.httpCode) == kRedirects.end() || !answer.location)
        return std::nullopt;
    if (std::optional<std::string> resolved = ResolvedAddress(url, *answer.location))
        return resolved;
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (!location || !*location)
        return std::nullopt;
    return RequestAddress(location);
}

// What a download gives for an address that is not fetched at all.
FetchResult RefusedAddress(const HttpAddress& address) {
    FetchResult result;
    if (address.kind == HttpAddress::Kind::Refused) {
        result.curlCode = CURLE_UNSUPPORTED_PROTOCOL;
        result.ending = TransferEnding::RefusedScheme;
    } else {
        result.curlCode = CURLE_URL_MALFORMAT;
        result.error = curl_easy_strerror(CURLE_URL_MALFORMAT);
    }
    return result;
}

} // namespace

bool PageFetcher::InitializeLibrary() {
    static const bool started = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return started;
}

PageFetcher::PageFetcher(FetchLimits limits)
    : m_limits(std::move(limits)), m_bodyCap(m_limits.maxBodyBytes),
      m_proxied(ProxyInEnvironment()), m_connectTo(nullptr, &curl_slist_free_all) {
    InitializeLibrary();
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(m_handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &PageFetcher::OnBody);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
    // Headers are read for what they tell a person about the page: whether
    // robots are told not to follow its links.
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &PageFetcher::OnHeader);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorText);
    // The progress callback is how Abort and the stall limit reach a
    // transfer that is waiting on the network.
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, &PageFetcher::OnProgress);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, this);
    // Signals cannot be used for time-outs in a program with threads.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    // A list entry is outside input: file://, gopher://, telnet:// and the
    // like would read local files or talk to local services.
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Pages are judged on their text, so compressed ones must be decoded;
    // "" offers every encoding this libcurl can decode.
    curl_easy_setopt(m_handle, CURLOPT_ACCEPT_ENCODING, "");
    // Many sites refuse requests that do not say who is asking.
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, VELTRANE_USER_AGENT);
    // So that Abort can wake a transfer that waits on the network.
    m_sockets.Attach(m_handle);
    // A proxy asked to forward a plain http request would resolve the name
    // itself; asked to open a tunnel, it connects to the address the hop is
    // pinned to.
    curl_easy_setopt(m_handle, CURLOPT_HTTPPROXYTUNNEL, m_proxied ? 1L : 0L);
}

PageFetcher::~PageFetcher() {
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

FetchResult PageFetcher::Download(const std::wstring& url, Reach reach) {
    FetchResult result;
    result.onward = reach;
    if (!m_handle)
        return result;
    const HttpAddress address = ParseHttpAddress(ToUtf8(url));
    if (address.kind != HttpAddress::Kind::Http) {
        FetchResult refused = RefusedAddress(address);
        refused.finalUrl = ToUtf8(url);
        refused.onward = reach;
        return refused;
    }
    const std::optional<std::string> request = ResolvedAddress({}, address.url);
    if (!request) {
        FetchResult malformed = RefusedAddress(HttpAddress{HttpAddress::Kind::Malformed, {}});
        malformed.finalUrl = ToUtf8(url);
        malformed.onward = reach;
        return malformed;
    }
    return FollowRedirects(*request, reach);
}

FetchResult PageFetcher::DownloadAfresh(const std::wstring& url, Reach reach) {
    m_fresh = true;
    FetchResult result = Download(url, reach);
    m_fresh = false;
    return result;
}

// Redirects are followed here rather than by libcurl, so that every hop's
// address can be looked at before anything connects to it.
FetchResult PageFetcher::FollowRedirects(const std::string& url, Reach reach) {
    const auto started = std::chrono::steady_clock::now();
    m_deadline = started + m_limits.transferTime;
    std::vector<Redirect> redirects;
    std::set<std::string> visited = {url};
    std::string current = url;
    bool refuseInternal = reach == Reach::PublicOnly;
    Reach onward = reach;
    for (;;) {
        std::string connected;
        FetchResult answer = Transfer(current, refuseInternal, connected);
        // The listed address decides: a check that begins in the user's
        // network may stay there, one that began on the internet may not
        // enter it.
        if (redirects.empty() && !refuseInternal) {
            refuseInternal = connected.empty() || !m_limits.isInternal(connected);
            if (!connected.empty() && refuseInternal)
                onward = Reach::PublicOnly;
        }
        const std::optional<std::string> next = RedirectTarget(m_handle, current, answer);
        if (next && answer.ending == TransferEnding::Complete) {
            redirects.push_back({answer.httpCode, *next});
            const bool loop = !visited.insert(*next).second;
            if (loop || static_cast<int>(redirects.size()) > m_limits.maxRedirects)
                answer.ending = TransferEnding::TooManyRedirects;
            else {
                current = *next;
                continue;
            }
        }
        answer.redirects = std::move(redirects);
        answer.finalUrl = current;
        answer.onward = onward;
        answer.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return answer;
    }
}

std::optional<FetchResult> PageFetcher::Route(const std::string& url, bool refuseInternal) {
    m_pinned.clear();
    curl_easy_setopt(m_handle, CURLOPT_CONNECT_TO, nullptr);
    m_connectTo.reset();
    if (!m_proxied && !m_limits.resolve)
        return std::nullopt;
    const std::optional<std::string> host = HostOf(url);
    std::vector<std::string> addresses;
    if (host)
        addresses = LookUp(*host);
    if (m_abort)
        return EndedHop(TransferEnding::Aborted, CURLE_ABORTED_BY_CALLBACK);
    if (addresses.empty())
        return EndedHop(TransferEnding::Failed, CURLE_COULDNT_RESOLVE_HOST);
    if (refuseInternal && std::ranges::any_of(addresses, m_limits.isInternal))
        return EndedHop(TransferEnding::RefusedAddress, CURLE_COULDNT_CONNECT);
    m_pinned = AddressToPin(addresses);
    // Any host and port of this hop's address goes to the pinned address,
    // at the address's own port.
    const std::string target =
        m_pinned.find(':') == std::string::npos ? m_pinned : "[" + m_pinned + "]";
    m_connectTo.reset(curl_slist_append(nullptr, ("::" + target + ":").c_str()));
    curl_easy_setopt(m_handle, CURLOPT_CONNECT_TO, m_connectTo.get());
    return std::nullopt;
}

std::vector<std::string> PageFetcher::LookUp(const std::string& host) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::vector<std::string>> addresses;
    };
    const auto lookup = std::make_shared<Lookup>();
    std::function<std::vector<std::string>(const std::string&)> resolve = m_limits.resolve;
    if (!resolve)
        resolve = SystemAddresses;
    std::thread([lookup, resolve = std::move(resolve), host] {
        std::vector<std::string> addresses = resolve(host);
        {
            const std::lock_guard lock(lookup->mutex);
            lookup->addresses = std::move(addresses);
        }
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // Abort does not know this wait, so it is looked at now and then.
    while (!lookup->addresses && !m_abort)
        lookup->done.wait_for(lock, std::chrono::milliseconds(50));
    return lookup->addresses.value_or(std::vector<std::string>{});
}

FetchResult PageFetcher::Transfer(const std::string& url, bool refuseInternal,
                                  std::string& connected) {
    if (!m_abort)
        if (std::optional<FetchResult> ended = Route(url, refuseInternal))
            return std::move(*ended);
    FetchResult result;
    m_sink = &result.body;
    m_answer = &result;
    static_assert(sizeof m_errorText >= CURL_ERROR_SIZE);
    m_errorText[0] = '\0';
    m_truncated = m_stalled = m_tooSlow = m_aborted = false;
    m_received = 0;
    m_started = m_lastByte = std::chrono::steady_clock::now();
    curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
    // A kept-alive connection would skip the address check of a new socket.
    curl_easy_setopt(m_handle, CURLOPT_FRESH_CONNECT, refuseInternal ? 1L : 0L);
    // Through a proxy, the sockets go to the proxy, which the user chose
    // wherever it is; the hop's own address was checked when it was pinned.
    m_sockets.RefuseAddresses(refuseInternal && !m_proxied ? m_limits.isInternal : nullptr);
    curl_slist* headers = m_fresh ? curl_slist_append(nullptr, "Cache-Control: no-cache") : nullptr;
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = m_abort ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(m_handle);
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    m_sink = nullptr;
    m_answer = nullptr;

    result.curlCode = code;
    connected = m_proxied ? m_pinned : ConnectedAddress(m_handle);
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &result.httpCode);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    if (m_abort || m_aborted)
        result.ending = TransferEnding::Aborted;
    else if (m_sockets.RefusedAny())
        result.ending = TransferEnding::RefusedAddress;
    else if (m_truncated)
        result.ending = TransferEnding::TooLarge;
    else if (m_stalled)
        result.ending = TransferEnding::Stalled;
    else if (m_tooSlow)
        result.ending = TransferEnding::TimedOut;
    else if (code == CURLE_UNSUPPORTED_PROTOCOL)
        result.ending = TransferEnding::RefusedScheme;
    else
        result.ending = code == CURLE_OK ? TransferEnding::Complete : TransferEnding::Failed;
    if (result.ending == TransferEnding::Failed)
        result.error = m_errorText[0] != '\0' ? m_errorText : curl_easy_strerror(code);
    return result;
}

bool PageFetcher::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(m_pauseLock);
    return !m_pauseEnded.wait_for(lock, time, [this] { return m_abort.load(); });
}

FetchResult PageFetcher::DownloadAtMost(const std::wstring& url, std::size_t maxBodyBytes,
                                        Reach reach) {
    m_bodyCap = std::min(maxBodyBytes, m_limits.maxBodyBytes);
    FetchResult result = Download(url, reach);
    m_bodyCap = m_limits.maxBodyBytes;
    return result;
}

std::size_t PageFetcher::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& fetcher = *static_cast<PageFetcher*>(self);
    const std::size_t bytes = size * count;
    std::string& body = *fetcher.m_sink;
    const std::size_t room = fetcher.m_bodyCap - body.size();
    if (bytes > room) {
        // Keep what fits; the short count makes curl end the transfer.
        body.append(data, room);
        fetcher.m_truncated = true;
        return room;
    }
    body.append(data, bytes);
    return bytes;
}

std::size_t PageFetcher::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& fetcher = *static_cast<PageFetcher*>(self);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // A status line starts the headers of another answer (after a 100
    // Continue, say): only the last answer's count.
    FetchResult& answer = *fetcher.m_answer;
    if (line.starts_with("HTTP/")) {
        answer.robotsTags.clear();
        answer.retryAfter.reset();
        answer.challenge = false;
        answer.location.reset();
        answer.contentType.clear();
    }
    if (std::optional<std::string> value = HeaderValue(line, "content-type"))
        answer.contentType = std::move(*value);
    if (std::optional<std::string> value = HeaderValue(line, "location"))
        answer.location = std::move(*value);
    if (std::optional<std::string> value = HeaderValue(line, "x-robots-tag"))
        answer.robotsTags.push_back(std::move(*value));
    if (std::optional<std::string> value = HeaderValue(line, "retry-after"))
        answer.retryAfter = std::move(*value);
    // Only the header that service documents for its challenge pages, with
    // only that value: naming the service elsewhere proves nothing.
    if (const std::optional<std::string> value = HeaderValue(line, "cf-mitigated"))
        answer.challenge = answer.challenge || EqualsLowered(*value, "challenge");
    return bytes;
}

int PageFetcher::OnProgress(void* self, long long, long long downloaded, long long,
                            long long uploaded) {
    auto& fetcher = *static_cast<PageFetcher*>(self);
    if (fetcher.m_abort) {
        fetcher.m_aborted = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now > fetcher.m_deadline) {
        fetcher.m_tooSlow = true;
        return 1;
    }
    if (downloaded + uploaded != fetcher.m_received) {
        fetcher.m_received = downloaded + uploaded;
        fetcher.m_lastByte = now;
    } else if (now - fetcher.m_lastByte > fetcher.m_limits.stallTime) {
        fetcher.m_stalled = true;
        return 1;
    }
    return 0;
}

void PageFetcher::Abort() {
    // The flag first: the transfer that wakes must see that it was aborted
    // rather than cut off by the server.
    {
        std::lock_guard lock(m_pauseLock);
        m_abort = true;
    }
    m_pauseEnded.notify_all();
    m_sockets.Cut();
}

void PageFetcher::ResetAbort() {
    m_sockets.Restore();
    m_abort = false;
}

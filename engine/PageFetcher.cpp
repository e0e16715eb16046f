#include "engine/PageFetcher.h"

#include "core/AsciiCase.h"
#include "core/TextConversion.h"
#include "core/Version.h"
#include "engine/HttpAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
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

bool ConnectedToInternal(CURL* handle, const FetchLimits& limits) {
    char* address = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &address);
    return address && *address && limits.isInternal(address);
}

// Where a redirect answer sends the download; none for any other answer.
std::optional<std::string> RedirectTarget(CURL* handle, const FetchResult& answer) {
    constexpr std::array<long, 5> kRedirects = {301, 302, 303, 307, 308};
    if (std::ranges::find(kRedirects, answer.httpCode) == kRedirects.end())
        return std::nullopt;
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (!location || !*location)
        return std::nullopt;
    return std::string(location);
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
    : m_limits(std::move(limits)), m_bodyCap(m_limits.maxBodyBytes) {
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
}

PageFetcher::~PageFetcher() {
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

FetchResult PageFetcher::Download(const std::wstring& url) {
    FetchResult result;
    if (!m_handle)
        return result;
    const HttpAddress address = ParseHttpAddress(ToLocalNarrow(url));
    if (address.kind != HttpAddress::Kind::Http) {
        FetchResult refused = RefusedAddress(address);
        refused.finalUrl = ToLocalNarrow(url);
        return refused;
    }
    return FollowRedirects(address.url);
}

FetchResult PageFetcher::DownloadAfresh(const std::wstring& url) {
    m_fresh = true;
    FetchResult result = Download(url);
    m_fresh = false;
    return result;
}

// Redirects are followed here rather than by libcurl, so that every hop's
// address can be looked at before anything connects to it.
FetchResult PageFetcher::FollowRedirects(const std::string& url) {
    const auto started = std::chrono::steady_clock::now();
    m_deadline = started + m_limits.transferTime;
    std::vector<Redirect> redirects;
    std::set<std::string> visited = {url};
    std::string current = url;
    bool refuseInternal = false;
    for (;;) {
        FetchResult answer = Transfer(current, refuseInternal);
        if (redirects.empty())
            refuseInternal = !ConnectedToInternal(m_handle, m_limits);
        const std::optional<std::string> next = RedirectTarget(m_handle, answer);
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
        answer.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return answer;
    }
}

FetchResult PageFetcher::Transfer(const std::string& url, bool refuseInternal) {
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
    m_sockets.RefuseAddresses(refuseInternal ? m_limits.isInternal : nullptr);
    curl_slist* headers = m_fresh ? curl_slist_append(nullptr, "Cache-Control: no-cache") : nullptr;
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = m_abort ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(m_handle);
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    m_sink = nullptr;
    m_answer = nullptr;

    result.curlCode = code;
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

FetchResult PageFetcher::DownloadAtMost(const std::wstring& url, std::size_t maxBodyBytes) {
    m_bodyCap = std::min(maxBodyBytes, m_limits.maxBodyBytes);
    FetchResult result = Download(url);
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
    }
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

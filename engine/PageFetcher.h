#pragma once

#include "core/CheckEvidence.h"
#include "engine/InternalAddress.h"
#include "engine/TransferSockets.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef void CURL;
struct curl_slist;

// Where a download may connect. A check starts at the listed address, which
// may be on the user's own machine or network since the list names it; once
// the check has reached the internet, nothing it fetches afterwards (a
// redirect, a second request, robots.txt, the confirmation) may lead back
// into that network, however a name is made to resolve meanwhile.
enum class Reach { Listed, PublicOnly };

// What a transfer gave. Whatever arrived is the page, however it ended.
struct FetchResult {
    std::string body;  // the body as sent, with its content encoding undone
    long httpCode = 0; // 0 when no HTTP response arrived
    int curlCode = 0;  // CURLcode of the transfer
    TransferEnding ending = TransferEnding::Failed;
    std::string error;  // libcurl's reason in words when the transfer failed, else empty
    double seconds = 0; // how long the transfer took
    // The value of each X-Robots-Tag header of the answer.
    std::vector<std::string> robotsTags;
    // The redirects followed, in order, and the address of the last answer.
    std::vector<Redirect> redirects;
    std::string finalUrl;
    // The answer's Retry-After header, as sent; none without one.
    std::optional<std::string> retryAfter;
    // The answer is a bot challenge page (cf-mitigated: challenge).
    bool challenge = false;
    // The answer's Location header, as sent; none without one.
    std::optional<std::string> location;
    // The answer's Content-Type header, as sent (its charset names the
    // page's encoding); empty without one.
    std::string contentType;
    // Where the check's later downloads may connect: PublicOnly once this
    // one reached a public address, or when it was held to them itself.
    Reach onward = Reach::Listed;
};

// Limits that keep one hostile or broken server from holding the worker.
struct FetchLimits {
    std::size_t maxBodyBytes = std::size_t{32} * 1024 * 1024;
    std::chrono::milliseconds stallTime{60'000}; // longest time without a received byte
    // Longest time for the whole download, every redirect it follows
    // included, so that a server sending a byte now and then cannot hold the
    // worker either, not even by spreading its bytes over many hops.
    std::chrono::milliseconds transferTime{180'000};
    // Redirects followed before the download counts as a loop.
    int maxRedirects = 10;
    // Which connected addresses are the user's own machine or network, where
    // a check that has reached the internet must not lead. Tests name their
    // own, since every address they can serve from is a loopback one.
    std::function<bool(const std::string&)> isInternal = IsInternalAddress;
    // The numeric addresses of a host name, for the hops whose names the
    // fetcher resolves itself: every hop when a proxy may be in use (the
    // only connection the fetcher then sees is the proxy's), and every hop
    // when this is given. Tests give their own, so that a name can point at
    // one loopback address and then at another. Empty: the system's
    // resolver, and only through a proxy; otherwise libcurl resolves and
    // the socket's address is checked.
    std::function<std::vector<std::string>(const std::string& host)> resolve = {};
};

// Downloads one page at a time with a reused libcurl handle, so connections
// to a host may be kept alive between checks. Only one thread may call
// Download; Abort may be called from any thread.
class PageFetcher {
public:
    // Starts the network library once per process; later calls return the
    // first call's result. It is never shut down: a worker left running may
    // still be inside a transfer until the process exits.
    static bool InitializeLibrary();

    explicit PageFetcher(FetchLimits limits = {});
    ~PageFetcher();
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    // GET, following redirects up to the limit; HTTP status codes are not
    // judged. Only http and https addresses are fetched: any other scheme is
    // refused without contacting anything, since a list may come from
    // anywhere. A redirect from a public address into the user's own network
    // is refused the same way, unless the listed address is itself there;
    // with reach PublicOnly, so is every internal address, url's own too.
    FetchResult Download(const std::wstring& url, Reach reach = Reach::Listed);
    // As Download, asking every cache on the way for a fresh copy.
    FetchResult DownloadAfresh(const std::wstring& url, Reach reach);

    // Waits for the given time unless Abort is called first; false then.
    bool Pause(std::chrono::milliseconds time);

    // As Download, with the body cut at maxBodyBytes when the limits allow
    // more: for files of which only the start is read.
    FetchResult DownloadAtMost(const std::wstring& url, std::size_t maxBodyBytes, Reach reach);

    // Ends the running transfer at once, even one waiting for a byte that
    // does not come, and makes later ones end at once until ResetAbort is
    // called.
    void Abort();
    void ResetAbort();
    // Set while transfers are aborted, for the parse of a page to end too.
    const std::atomic<bool>& AbortFlag() const { return m_abort; }

private:
    FetchResult FollowRedirects(const std::string& url, Reach reach);
    // One request, without following a redirect; with refuseInternal, no
    // connection is made to an internal address. connected is set to the
    // address the request went to, when known.
    FetchResult Transfer(const std::string& url, bool refuseInternal, std::string& connected);
    // For a hop whose name the fetcher resolves itself: looks up the host,
    // checks its addresses and pins the connection to one of them, so that
    // neither a proxy nor a second lookup can lead anywhere else. Gives the
    // hop's result when it must not go ahead.
    std::optional<FetchResult> Route(const std::string& url, bool refuseInternal);
    // The addresses of host, looked up on a thread of its own that is left
    // to finish by itself when Abort comes first: a slow name server must
    // not hold a stop. None when aborted.
    std::vector<std::string> LookUp(const std::string& host);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    const FetchLimits m_limits;
    std::size_t m_bodyCap; // the body limit of the transfer under way
    CURL* m_handle = nullptr;

    // State of the transfer under way, touched only by curl's callbacks.
    std::string* m_sink = nullptr;
    FetchResult* m_answer = nullptr;
    char m_errorText[256] = {}; // CURL_ERROR_SIZE
    bool m_truncated = false;
    bool m_stalled = false;
    bool m_tooSlow = false;
    bool m_aborted = false;
    long long m_received = 0;
    std::chrono::steady_clock::time_point m_lastByte;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_deadline; // of the download, over all its hops

    std::atomic<bool> m_abort{false};
    std::mutex m_pauseLock; // with m_pauseEnded, lets Abort end a Pause
    std::condition_variable m_pauseEnded;
    bool m_fresh = false; // the request asks caches for a fresh copy
    TransferSockets m_sockets;
    // A proxy is named in the environment, where libcurl looks for one.
    const bool m_proxied;
    // The address the hop under way is pinned to, and the option that does it.
    std::string m_pinned;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> m_connectTo;
};

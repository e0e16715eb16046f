/*
 * Posts a JSON body with a libcurl handle made for each call and turns the outcome into a status
 * or a failure text. The address scheme and the library are checked first, then the options are
 * set, and the transfer runs to its end on the calling thread. The answer passes through OnAnswer,
 * which only counts bytes, and its verdict comes back as the transfer's result code.
 */
#include "engine/WebhookPoster.h"

#include "core/Version.h"
#include "engine/HttpAddress.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The answer's body is not used; it is only counted, so that a receiver
// that answers without end is cut at the size limit.
struct Answer {
    std::size_t received = 0;
    std::size_t limit = 0;
};

// Returning less than was handed over makes libcurl stop with CURLE_WRITE_ERROR. With a limit of
// 10, a first chunk of 6 is accepted and a second brings the count to 12 and returns 0; exactly 10
// bytes still pass.
std::size_t OnAnswer(char*, std::size_t size, std::size_t count, void* data) {
    auto* answer = static_cast<Answer*>(data);
    answer->received += size * count;
    return answer->received > answer->limit ? 0 : size * count;
}

} // namespace

CWebhookPoster::CWebhookPoster(FetchLimits limits) : m_limits(std::move(limits)) {}

Result<long> CWebhookPoster::Post(const std::string& url, const std::string& json) const {
    if (!HasHttpScheme(url))
        return Failure{"not an http or https address"};
    if (!PageFetcher::InitializeLibrary())
        return Failure{"the network library could not be started"};
    const std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    // libcurl does not copy the header list, so it must live until the transfer is over.
    std::unique_ptr<curl_slist, CurlFree> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!handle || !headers)
        return Failure{"out of memory"};
    CURL* curl = handle.get();
    Answer answer{0, m_limits.maxBodyBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, VELTRANE_USER_AGENT);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.data());
    // The body is not copied either, and its size is given so that libcurl does not look for a
    // terminating null.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_limits.stallTime.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limits.transferTime.count()));
    const CURLcode code = curl_easy_perform(curl);
    long httpCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
    // Tested before the general case, because this code stands for the size limit in OnAnswer and
    // deserves a clearer text than libcurl's own.
    if (code == CURLE_WRITE_ERROR)
        return Failure{"the answer was longer than " + std::to_string(m_limits.maxBodyBytes) +
                       " bytes"};
    if (code != CURLE_OK)
        return Failure{errorText[0] != '\0' ? errorText : curl_easy_strerror(code)};
    // A redirect ends up here too, as a 3xx status.
    if (httpCode < 200 || httpCode > 299)
        return Failure{"the receiver answered HTTP " + std::to_string(httpCode)};
    return httpCode;
}

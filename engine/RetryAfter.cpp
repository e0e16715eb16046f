#include "engine/RetryAfter.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

std::optional<std::int64_t> RetryAfterSeconds(std::string_view value, std::int64_t now) {
    if (value.empty())
        return std::nullopt;
    if (std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
        // Longer than any wait worth keeping: the server asks for a long one.
        if (value.size() > 12)
            return INT64_C(999'999'999'999);
        return std::stoll(std::string(value));
    }
    // libcurl reads the three date forms HTTP allows.
    const time_t date = curl_getdate(std::string(value).c_str(), nullptr);
    if (date == -1)
        return std::nullopt;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(date) - now);
}

std::int64_t RetryWaitSeconds(std::optional<std::int64_t> named, int refusals,
                              std::int64_t longest) {
    const std::int64_t ceiling = std::max(longest, kShortestRetrySeconds);
    // Doubling stops at the ceiling, before it could overflow.
    std::int64_t backoff = kShortestRetrySeconds;
    for (int refusal = 1; refusal < refusals && backoff < ceiling; ++refusal)
        backoff = backoff > ceiling / 2 ? ceiling : backoff * 2;
    return std::min(std::max(named.value_or(0), backoff), ceiling);
}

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

#pragma once

#include "core/Result.h"
#include "engine/PageFetcher.h"

#include <string>

// Sends one JSON document to a webhook address: an http or https address
// only, so a list's owner cannot be made to write to files or other
// protocols, and within the fetcher's limits, so a receiver that stalls or
// answers without end cannot hold the command. Redirects are not followed:
// the address is the user's own choice and may be on their own network, and
// with no redirect nothing but that address is ever reached.
class CWebhookPoster {
public:
    explicit CWebhookPoster(FetchLimits limits = {});

    // The receiver's HTTP status when it answered with a 2xx one; otherwise
    // why the document was not delivered, in words.
    Result<long> Post(const std::string& url, const std::string& json) const;

private:
    const FetchLimits m_limits;
};

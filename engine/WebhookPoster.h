#pragma once

#include "PageFetcher.h"

#include <string>

// How a POST to a webhook went.
struct WebhookResult {
    bool delivered = false; // the receiver answered with a 2xx status
    long httpCode = 0;      // 0 when no HTTP answer came
    std::string problem;    // why it was not delivered, in words; empty when it was
};

// Sends one JSON document to a webhook address: an http or https address
// only, so a list's owner cannot be made to write to files or other
// protocols, and within the fetcher's limits, so a receiver that stalls or
// answers without end cannot hold the command. Redirects are not followed.
class CWebhookPoster {
public:
    explicit CWebhookPoster(FetchLimits limits = {});

    WebhookResult Post(const std::string& url, const std::string& json) const;

private:
    const FetchLimits m_limits;
};

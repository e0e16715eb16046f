#pragma once

#include "core/CheckEvidence.h"
#include "core/RobotsTxt.h"
#include "engine/PageFetcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Answers whether a site's robots.txt lets Googlebot fetch a page, reading
// each origin's robots.txt once and keeping what it said: an answer for a
// day, a failure to read it for an hour (a server error is often brief).
// Safe to use from several threads: one reading an origin's file makes the
// others asking about that origin wait for it instead of reading it again.
class RobotsTxtCache {
public:
    static constexpr std::chrono::seconds kKeepAnswer{24 * 60 * 60};
    static constexpr std::chrono::seconds kKeepFailure{60 * 60};

    // How a download of a robots.txt reads, as RFC 9309 has it, but for
    // server errors: a 2xx body gives its rules; a 4xx (429 aside) means
    // there are none, so everything is allowed; anything else, a redirect
    // not followed to its end included, leaves the answer unknown. The RFC
    // has a crawler take a server error for "disallow everything" until it
    // can read the file; here it is reported as what it is, unknown.
    struct Reading {
        std::shared_ptr<const RobotsTxt> rules;           // when a body was read
        RobotsTxtAnswer whole = RobotsTxtAnswer::Unknown; // without rules
    };
    static Reading Read(const FetchResult& download);

    explicit RobotsTxtCache(std::chrono::seconds keepAnswer = kKeepAnswer,
                            std::chrono::seconds keepFailure = kKeepFailure);

    // What the robots.txt of pageUrl's origin says about pageUrl, read with
    // fetcher (within its limits and RobotsTxt::kMaxBytes, and only where
    // page.onward lets the check connect) unless kept. A
    // page that gave no HTTP answer, or a download that Abort cut, gives
    // Unknown and nothing is kept.
    RobotsTxtAnswer Lookup(const std::wstring& pageUrl, const FetchResult& page,
                           PageFetcher& fetcher);

private:
    struct Origin {
        Reading reading;
        std::int64_t readAt = 0; // seconds since the epoch
        bool inProgress = false; // a thread is downloading it
    };

    bool IsFresh(const Origin& origin) const;
    Reading ReadOrigin(const std::string& origin, const std::string& robotsTxtUrl, Reach reach,
                       PageFetcher& fetcher);

    const std::chrono::seconds m_keepAnswer;
    const std::chrono::seconds m_keepFailure;
    std::mutex m_lock;
    std::condition_variable m_read;
    std::map<std::string, Origin> m_origins;
};

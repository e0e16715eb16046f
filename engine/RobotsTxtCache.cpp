#include "engine/RobotsTxtCache.h"

#include "core/Clock.h"
#include "core/TextConversion.h"
#include "engine/PageAddress.h"
#include "engine/RequestAddress.h"

namespace {

// The crawler whose rules are read: the one whose index matters most to the
// owner of a link.
constexpr std::string_view kProductToken = "googlebot";

} // namespace

RobotsTxtCache::Reading RobotsTxtCache::Read(const FetchResult& download) {
    Reading reading;
    const long status = download.httpCode;
    const bool whole = download.ending == TransferEnding::Complete ||
                       download.ending == TransferEnding::TooLarge; // the start is what counts
    if (status >= 200 && status < 300 && whole)
        reading.rules = std::make_shared<const RobotsTxt>(download.body, kProductToken);
    else if (status >= 400 && status < 500 && status != 429)
        reading.whole = RobotsTxtAnswer::Allowed;
    return reading;
}

RobotsTxtCache::RobotsTxtCache(std::chrono::seconds keepAnswer, std::chrono::seconds keepFailure)
    : m_keepAnswer(keepAnswer), m_keepFailure(keepFailure) {}

RobotsTxtAnswer RobotsTxtCache::Lookup(const std::wstring& pageUrl, const FetchResult& page,
                                       PageFetcher& fetcher) {
    // After redirects, the page judged is the last one.
    const std::optional<PageAddress> address =
        ParsePageAddress(page.finalUrl.empty() ? RequestAddress(ToUtf8(pageUrl)) : page.finalUrl);
    if (page.httpCode == 0 || !address)
        return RobotsTxtAnswer::Unknown;
    const Reading reading =
        ReadOrigin(address->origin, address->robotsTxtUrl, page.onward, fetcher);
    if (!reading.rules)
        return reading.whole;
    return reading.rules->Allows(address->pathAndQuery) ? RobotsTxtAnswer::Allowed
                                                        : RobotsTxtAnswer::Disallowed;
}

bool RobotsTxtCache::IsFresh(const Origin& origin) const {
    const bool answered = origin.reading.rules || origin.reading.whole != RobotsTxtAnswer::Unknown;
    const std::int64_t age = NowSeconds() - origin.readAt;
    return age >= 0 && age < (answered ? m_keepAnswer : m_keepFailure).count();
}

RobotsTxtCache::Reading RobotsTxtCache::ReadOrigin(const std::string& origin,
                                                   const std::string& robotsTxtUrl, Reach reach,
                                                   PageFetcher& fetcher) {
    std::unique_lock lock(m_lock);
    m_read.wait(lock, [&] {
        const auto it = m_origins.find(origin);
        return it == m_origins.end() || !it->second.inProgress;
    });
    if (const auto it = m_origins.find(origin); it != m_origins.end() && IsFresh(it->second))
        return it->second.reading;
    m_origins[origin].inProgress = true;
    lock.unlock();
    const FetchResult download =
        fetcher.DownloadAtMost(FromUtf8(robotsTxtUrl), RobotsTxt::kMaxBytes, reach);
    lock.lock();
    m_read.notify_all();
    if (download.ending == TransferEnding::Aborted) {
        m_origins.erase(origin);
        return {};
    }
    Origin& read = m_origins[origin];
    read = {Read(download), NowSeconds(), false};
    return read.reading;
}

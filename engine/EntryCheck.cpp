#include "engine/EntryCheck.h"

#include "core/Clock.h"
#include "engine/CheckSequence.h"
#include "engine/PageRenderer.h"
#include "engine/RetryAfter.h"
#include "engine/RobotsTxtCache.h"

#include <limits>

namespace {

bool AsksToWait(const FetchResult& page) {
    return page.httpCode == 429 || (page.httpCode == 503 && page.retryAfter);
}

std::optional<std::int64_t> NamedWait(const FetchResult& page) {
    if (!page.retryAfter)
        return std::nullopt;
    return RetryAfterSeconds(*page.retryAfter, NowSeconds());
}

EntryFetch Aborted(EntryFetch fetch) {
    fetch.page.ending = TransferEnding::Aborted;
    return fetch;
}

} // namespace

EntryFetch FetchPatiently(PageFetcher& fetcher, const std::wstring& url, const CheckPace& pace,
                          const std::function<void(bool)>& hold) {
    EntryFetch fetch;
    fetch.page = fetcher.Download(url);
    fetch.fetches = 1;
    // Each refusal in a row asks for a longer wait, so the loop ends at the
    // first one that asks for more than the check waits.
    for (int refusals = 1; AsksToWait(fetch.page); ++refusals) {
        fetch.retryAfter = NamedWait(fetch.page);
        // The check itself never waits as long as an interval: no ceiling.
        const std::int64_t wait =
            RetryWaitSeconds(fetch.retryAfter, refusals, std::numeric_limits<std::int64_t>::max());
        if (wait > pace.longestRetrySeconds) {
            fetch.rateLimited = true;
            return fetch;
        }
        if (hold)
            hold(true);
        const bool waited = fetcher.Pause(pace.second * wait);
        if (waited) {
            fetch.page = fetcher.Download(url, fetch.page.onward);
            ++fetch.fetches;
            fetch.waited += wait;
        }
        if (hold)
            hold(false);
        if (!waited)
            return Aborted(std::move(fetch));
    }
    fetch.retryAfter.reset();
    return fetch;
}

EntryFetch FetchToConfirm(PageFetcher& fetcher, const std::wstring& url, const CheckPace& pace,
                          const EntryFetch& earlier) {
    EntryFetch fetch;
    fetch.fetches = earlier.fetches + 1;
    if (!fetcher.Pause(pace.confirmationPause))
        return Aborted(std::move(fetch));
    fetch.page = fetcher.DownloadAfresh(url, earlier.page.onward);
    return fetch;
}

PageJudgement JudgeFetch(const EntryFetch& fetch, std::wstring_view linkUrl,
                         const std::atomic<bool>* stop) {
    PageJudgement judgement = JudgePage(fetch.page, linkUrl, {}, stop);
    CheckEvidence& evidence = judgement.evidence;
    evidence.fetches = fetch.fetches;
    if (fetch.rateLimited) {
        judgement.status = LinkStatus::HttpError;
        evidence.blocked = Block::RateLimited;
        evidence.retryAfter = fetch.retryAfter;
    }
    return judgement;
}

std::optional<PageJudgement> CheckEntry(PageFetcher& fetcher, const LinkRecord& entry,
                                        const CheckPace& pace) {
    CCheckSequence check(entry, {.pace = pace, .robotsTxt = false});
    RobotsTxtCache robots;                    // not read
    CPageRenderer renderer(RenderSettings{}); // never started: no render is asked for
    return RunCheck(check, fetcher, robots, renderer);
}

bool CheckOneEntry(PageFetcher& fetcher, LinkRecord& entry, const CheckPace& pace, RenderMode mode,
                   CPageRenderer& renderer, RobotsTxtCache& robots) {
    CCheckSequence check(entry, {.pace = pace, .render = mode});
    std::optional<PageJudgement> judgement = RunCheck(check, fetcher, robots, renderer);
    if (!judgement || fetcher.AbortFlag())
        return false; // nothing was learnt about the page: stopped
    entry.status = judgement->status;
    entry.evidence = std::move(judgement->evidence);
    return true;
}

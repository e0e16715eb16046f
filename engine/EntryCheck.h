#pragma once

#include "core/LinkRecord.h"
#include "engine/JudgePage.h"
#include "engine/PageFetcher.h"
#include "engine/RenderSettings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CPageRenderer;
class RobotsTxtCache;

// How long a check waits for a server that asked for time, and before it
// looks once more at a page that no longer shows the link.
struct CheckPace {
    // The longest wait (RetryWaitSeconds) after a rate-limited answer that
    // the check makes before asking again; a longer one ends the check as
    // blocked. A minute: the shortest wait there is, so a check asks again
    // once at most, a minute later, unless the server names a longer wait.
    std::int64_t longestRetrySeconds = 60;
    // How long one second of those waits lasts; tests make it short.
    std::chrono::milliseconds second{1000};
    // The pause before a page that lost the link is fetched again: long
    // enough for a glitch of the server to pass.
    std::chrono::milliseconds confirmationPause{3000};
};

// The downloads one check made so far.
struct EntryFetch {
    FetchResult page; // the last one
    int fetches = 0;
    // Turned away, and asked to wait longer than the check waits.
    bool rateLimited = false;
    std::optional<std::int64_t> retryAfter = {}; // seconds, when the server named a wait
    std::int64_t waited = 0; // seconds waited for the server before asking again
};

// Downloads an entry's page. After a 429, or a 503 with Retry-After, the
// page is asked for again once RetryWaitSeconds has passed, as long as that
// wait is short enough (pace.longestRetrySeconds); hold is called with true
// before each wait and with false after the request that follows it, so
// that the host gets no other request meanwhile. A request after a wait
// goes only where the first one let the check go on to
// (FetchResult::onward). An aborted download (or wait) ends as one whose
// page.ending is Aborted.
EntryFetch FetchPatiently(PageFetcher& fetcher, const std::wstring& url, const CheckPace& pace,
                          const std::function<void(bool)>& hold = {});

// The second look at a page that lost the link: after the pause, a download
// that asks caches for a fresh copy, held to the addresses earlier (the
// first look) let the check go on to.
EntryFetch FetchToConfirm(PageFetcher& fetcher, const std::wstring& url, const CheckPace& pace,
                          const EntryFetch& earlier);

// The verdict and evidence of the downloads, JudgePage's, with what turned
// the check away and how many downloads it took.
// A parse ended by stop (set from another thread) says nothing about the
// page: the caller drops what it gives.
PageJudgement JudgeFetch(const EntryFetch& fetch, std::wstring_view linkUrl,
                         const std::atomic<bool>* stop = nullptr);

// The check of one entry on the calling thread, its page's requests alone:
// download, judge, confirm a loss (CCheckSequence without robots.txt or a
// render). None when Abort stopped it.
std::optional<PageJudgement> CheckEntry(PageFetcher& fetcher, const LinkRecord& entry,
                                        const CheckPace& pace);

// One entry checked from start to finish on the calling thread, as the
// registry's single check and the command's make it: every step of
// CCheckSequence, with a render by renderer when mode asks for one. Gives
// entry its verdict and evidence; false, leaving entry as it was, when
// Abort of the fetcher or the renderer stopped the check.
bool CheckOneEntry(PageFetcher& fetcher, LinkRecord& entry, const CheckPace& pace, RenderMode mode,
                   CPageRenderer& renderer, RobotsTxtCache& robots);

#include "engine/ListChecker.h"

#include "core/AsciiCase.h"
#include "engine/ThreadStack.h"

#include "core/Clock.h"
#include "core/TextConversion.h"
#include "engine/HttpAddress.h"
#include "engine/JudgePage.h"
#include "engine/RenderJudgement.h"
#include "engine/RequestAddress.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

// The host name the fetcher would connect to, in lower case; empty for an
// address it could not parse (such checks fail at once, so sharing one
// group costs nothing).
std::string HostOf(const std::wstring& siteUrl) {
    std::string host;
    CURLU* url = curl_url();
    char* part = nullptr;
    const std::string request =
        ResolvedAddress({}, ParseHttpAddress(ToUtf8(siteUrl)).url).value_or(std::string());
    if (url &&
        curl_url_set(url, CURLUPART_URL, request.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    return LowerAscii(host);
}

std::vector<std::string> HostsOf(const std::vector<LinkRecord>& entries) {
    PageFetcher::InitializeLibrary();
    std::vector<std::string> hosts;
    hosts.reserve(entries.size());
    for (const LinkRecord& entry : entries)
        hosts.push_back(HostOf(entry.siteUrl));
    return hosts;
}

std::size_t ParseThreads(const ListCheckSettings& settings) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = settings.parseThreads == 0 ? cores : settings.parseThreads;
    return std::min(wanted, settings.jobs);
}

// Rendering is processor work too, and each browser holds a hundred
// megabytes or more: one per core.
std::size_t RenderThreads(const ListCheckSettings& settings) {
    if (settings.render.mode == RenderMode::Never)
        return 0;
    return std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), settings.jobs);
}

ListCheckSettings Bounded(ListCheckSettings settings) {
    settings.jobs = std::max<std::size_t>(settings.jobs, 1);
    settings.perHost = std::max<std::size_t>(settings.perHost, 1);
    return settings;
}

} // namespace

CListChecker::CListChecker(std::vector<LinkRecord> entries, ListCheckSettings settings,
                           IListCheckObserver& observer)
    : m_entries(std::move(entries)), m_settings(Bounded(std::move(settings))), m_observer(observer),
      m_scheduler(HostsOf(m_entries), m_settings.perHost), m_finished(m_entries.size(), false),
      m_robots(m_settings.robots ? m_settings.robots : std::make_shared<RobotsTxtCache>()) {}

CListChecker::~CListChecker() {
    Stop();
}

void CListChecker::Start() {
    if (m_entries.empty() || !m_threads.empty())
        return;
    const std::size_t downloads = std::min(m_settings.jobs, m_entries.size());
    m_downloadsLeft = downloads;
    GiveNewThreadsAParseStack();
    for (std::size_t i = 0; i < downloads; ++i)
        m_fetchers.push_back(std::make_unique<PageFetcher>(m_settings.limits));
    for (const auto& fetcher : m_fetchers)
        m_threads.emplace_back([this, &fetcher = *fetcher] { Download(fetcher); });
    // Parse threads count themselves down as they end, which the first may
    // do before the last has started.
    const std::size_t parses = ParseThreads(m_settings);
    m_parsesLeft = parses;
    for (std::size_t i = 0; i < parses; ++i)
        m_threads.emplace_back([this] { Parse(); });
    for (std::size_t i = 0; i < RenderThreads(m_settings); ++i)
        m_renderers.push_back(std::make_unique<CPageRenderer>(m_settings.render));
    for (const auto& renderer : m_renderers)
        m_threads.emplace_back([this, &renderer = *renderer] { Render(renderer); });
}

bool CListChecker::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_resultLock);
    m_shown.wait_for(lock, timeout,
                     [this] { return m_aborted || m_nextToShow == m_entries.size(); });
    return m_nextToShow == m_entries.size();
}

void CListChecker::Abort() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_stopParses = true;
    // The fetchers are made in Start, before any other thread can reach
    // the checker, and live until it is destroyed.
    for (const auto& fetcher : m_fetchers)
        fetcher->Abort();
    for (const auto& renderer : m_renderers)
        renderer->Abort();
    m_changed.notify_all();
    {
        std::lock_guard lock(m_resultLock);
        m_aborted = true;
    }
    m_shown.notify_all();
}

void CListChecker::Stop() {
    Abort();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();

    std::lock_guard lock(m_resultLock);
    for (; m_nextToShow < m_entries.size(); ++m_nextToShow)
        if (m_finished[m_nextToShow])
            m_observer.EntryReady(m_nextToShow, m_entries[m_nextToShow]);
    m_shown.notify_all();
}

void CListChecker::Download(PageFetcher& fetcher) {
    while (const std::optional<Job> job = NextToDownload()) {
        if (!job->earlier) {
            std::lock_guard lock(m_resultLock);
            m_observer.EntryStarted(job->index);
        }
        EntryFetch fetch = Fetch(fetcher, *job);
        // robots.txt is read while the page's host is counted as busy.
        const RobotsTxtAnswer robotsTxt =
            m_robots->Lookup(m_entries[job->index].siteUrl, fetch.page, fetcher);
        HandOver({job->index, std::move(fetch), job->earlier.has_value(), robotsTxt});
    }
    std::lock_guard lock(m_lock);
    --m_downloadsLeft;
    m_changed.notify_all();
}

EntryFetch CListChecker::Fetch(PageFetcher& fetcher, const Job& job) {
    const std::wstring& url = m_entries[job.index].siteUrl;
    if (job.earlier)
        return FetchToConfirm(fetcher, url, m_settings.pace, *job.earlier);
    return FetchPatiently(fetcher, url, m_settings.pace,
                          [this, index = job.index](bool hold) { HoldHost(index, hold); });
}

void CListChecker::HoldHost(std::size_t index, bool hold) {
    std::lock_guard lock(m_lock);
    if (hold)
        m_scheduler.Hold(index);
    else
        m_scheduler.Unhold(index);
    m_changed.notify_all();
}

std::optional<CListChecker::Job> CListChecker::NextToDownload() {
    std::unique_lock lock(m_lock);
    std::optional<Job> job;
    // A second look may still be asked for while any entry is in flight.
    m_changed.wait(lock, [&] {
        if (m_stopping)
            return true;
        if (!m_toConfirm.empty()) {
            Page& page = m_toConfirm.front();
            job = Job{page.index, std::move(page.fetch)};
            m_toConfirm.pop_front();
            return true;
        }
        if (m_scheduler.AllTaken())
            return m_inFlight == 0;
        if (m_inFlight < m_settings.jobs)
            if (const std::optional<std::size_t> index = m_scheduler.Take()) {
                job = Job{*index, std::nullopt};
                ++m_inFlight;
            }
        return job.has_value();
    });
    return job;
}

void CListChecker::HandOver(Page page) {
    std::lock_guard lock(m_lock);
    if (!page.confirming)
        m_scheduler.Release(page.index);
    // An aborted transfer says nothing about the page: it gets no verdict.
    if (page.fetch.page.ending == TransferEnding::Aborted || m_stopping)
        --m_inFlight;
    else
        m_toParse.push_back(std::move(page));
    m_changed.notify_all();
}

void CListChecker::Parse() {
    while (auto page = NextToParse()) {
        const LinkRecord& entry = m_entries[page->index];
        PageJudgement judgement = JudgeFetch(page->fetch, entry.linkUrl, &m_stopParses);
        if (m_stopParses)
            break; // a parse ended by Stop says nothing about the page
        judgement.evidence.robotsTxt = page->robotsTxt;
        if (!page->confirming && NeedsConfirmation(entry, judgement)) {
            std::lock_guard lock(m_lock);
            page->confirming = true;
            m_toConfirm.push_back(std::move(*page));
            m_changed.notify_all();
            continue;
        }
        if (WantsRender(m_settings.render.mode, page->fetch.page, judgement))
            QueueRender(page->index, std::move(judgement));
        else
            Finish(page->index, std::move(judgement));
    }
    std::lock_guard lock(m_lock);
    --m_parsesLeft;
    m_changed.notify_all();
}

std::optional<CListChecker::Page> CListChecker::NextToParse() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock,
                   [this] { return m_stopping || !m_toParse.empty() || m_downloadsLeft == 0; });
    if (m_stopping || m_toParse.empty())
        return std::nullopt;
    Page page = std::move(m_toParse.front());
    m_toParse.pop_front();
    return page;
}

void CListChecker::QueueRender(std::size_t index, PageJudgement raw) {
    std::lock_guard lock(m_lock);
    // The page's bytes are judged and dropped: its download slot is free.
    --m_inFlight;
    m_toRender.push_back({index, std::move(raw)});
    m_changed.notify_all();
}

void CListChecker::Render(CPageRenderer& renderer) {
    while (auto rendering = NextToRender()) {
        const LinkRecord& entry = m_entries[rendering->index];
        std::optional<PageJudgement> judgement =
            JudgeRendered(renderer, entry.siteUrl, std::move(rendering->raw), entry.linkUrl);
        if (judgement)
            Finish(rendering->index, std::move(*judgement), false);
    }
    renderer.Close();
}

std::optional<CListChecker::Rendering> CListChecker::NextToRender() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_stopping || !m_toRender.empty() || m_parsesLeft == 0; });
    if (m_stopping || m_toRender.empty())
        return std::nullopt;
    Rendering rendering = std::move(m_toRender.front());
    m_toRender.pop_front();
    return rendering;
}

void CListChecker::Finish(std::size_t index, PageJudgement judgement, bool heldSlot) {
    {
        std::lock_guard lock(m_resultLock);
        LinkRecord& entry = m_entries[index];
        entry.status = judgement.status;
        entry.evidence = std::move(judgement.evidence);
        entry.lastCheck = NowSeconds();
        m_finished[index] = true;
        m_observer.EntryFinished(index, entry, ++m_finishedCount);
        ShowReady();
    }
    if (!heldSlot)
        return;
    std::lock_guard lock(m_lock);
    --m_inFlight;
    m_changed.notify_all();
}

void CListChecker::ShowReady() {
    while (m_nextToShow < m_entries.size() && m_finished[m_nextToShow]) {
        m_observer.EntryReady(m_nextToShow, m_entries[m_nextToShow]);
        ++m_nextToShow;
    }
    m_shown.notify_all();
}

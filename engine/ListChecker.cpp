#include "ListChecker.h"

#include "Clock.h"
#include "JudgePage.h"
#include "TextConversion.h"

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
    // The fetcher lets libcurl guess the scheme of an address without one.
    if (url &&
        curl_url_set(url, CURLUPART_URL, ToLocalNarrow(siteUrl).c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    std::ranges::transform(host, host.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return host;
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

ListCheckSettings Bounded(ListCheckSettings settings) {
    settings.jobs = std::max<std::size_t>(settings.jobs, 1);
    settings.perHost = std::max<std::size_t>(settings.perHost, 1);
    return settings;
}

} // namespace

CListChecker::CListChecker(std::vector<LinkRecord> entries, ListCheckSettings settings,
                           IListCheckObserver& observer)
    : m_entries(std::move(entries)), m_settings(Bounded(settings)), m_observer(observer),
      m_scheduler(HostsOf(m_entries), m_settings.perHost), m_finished(m_entries.size(), false) {}

CListChecker::~CListChecker() {
    Stop();
}

void CListChecker::Start() {
    if (m_entries.empty() || !m_threads.empty())
        return;
    const std::size_t downloads = std::min(m_settings.jobs, m_entries.size());
    m_downloadsLeft = downloads;
    for (std::size_t i = 0; i < downloads; ++i)
        m_fetchers.push_back(std::make_unique<PageFetcher>(m_settings.limits));
    for (const auto& fetcher : m_fetchers)
        m_threads.emplace_back([this, &fetcher = *fetcher] { Download(fetcher); });
    for (std::size_t i = 0; i < ParseThreads(m_settings); ++i)
        m_threads.emplace_back([this] { Parse(); });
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
    // The fetchers are made in Start, before any other thread can reach
    // the checker, and live until it is destroyed.
    for (const auto& fetcher : m_fetchers)
        fetcher->Abort();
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
    while (const auto index = NextToDownload()) {
        {
            std::lock_guard lock(m_resultLock);
            m_observer.EntryStarted(*index);
        }
        HandOver(*index, fetcher.Download(m_entries[*index].siteUrl));
    }
    std::lock_guard lock(m_lock);
    --m_downloadsLeft;
    m_changed.notify_all();
}

std::optional<std::size_t> CListChecker::NextToDownload() {
    std::unique_lock lock(m_lock);
    std::optional<std::size_t> index;
    m_changed.wait(lock, [&] {
        if (m_stopping || m_scheduler.AllTaken())
            return true;
        if (m_inFlight < m_settings.jobs)
            index = m_scheduler.Take();
        return index.has_value();
    });
    if (index)
        ++m_inFlight;
    return index;
}

void CListChecker::HandOver(std::size_t index, FetchResult result) {
    std::lock_guard lock(m_lock);
    m_scheduler.Release(index);
    // An aborted transfer says nothing about the page: it gets no verdict.
    if (result.ending == TransferEnding::Aborted || m_stopping)
        --m_inFlight;
    else
        m_toParse.push_back({index, std::move(result)});
    m_changed.notify_all();
}

void CListChecker::Parse() {
    while (auto page = NextToParse())
        Finish(page->index, JudgePage(page->result, m_entries[page->index].linkUrl));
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

void CListChecker::Finish(std::size_t index, PageJudgement judgement) {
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

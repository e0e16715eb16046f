#include "engine/ListChecker.h"

#include "core/AsciiCase.h"
#include "engine/ThreadStack.h"

#include "core/Clock.h"
#include "core/TextConversion.h"
#include "engine/HttpAddress.h"
#include "engine/JudgePage.h"
#include "engine/RequestAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <functional>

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
    : m_entries(std::move(entries)),
      m_settings(Bounded(std::move(settings))), m_plan{.pace = m_settings.pace,
                                                       .render = m_settings.render.mode},
      m_observer(observer), m_scheduler(HostsOf(m_entries), m_settings.perHost),
      m_finished(m_entries.size(), false),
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
    while (std::optional<Check> check = NextToDownload()) {
        const bool first = check->sequence.Next() == CheckStep::Download;
        if (first) {
            std::lock_guard lock(m_resultLock);
            m_observer.EntryStarted(check->index);
        }
        const auto hold = [this, index = check->index](bool held) { HoldHost(index, held); };
        check->sequence.RunDownload(fetcher, *m_robots, first ? hold : std::function<void(bool)>());
        HandOver(std::move(*check), first);
    }
    std::lock_guard lock(m_lock);
    --m_downloadsLeft;
    m_changed.notify_all();
}

void CListChecker::HoldHost(std::size_t index, bool hold) {
    std::lock_guard lock(m_lock);
    if (hold)
        m_scheduler.Hold(index);
    else
        m_scheduler.Unhold(index);
    m_changed.notify_all();
}

std::optional<CListChecker::Check> CListChecker::NextToDownload() {
    std::unique_lock lock(m_lock);
    std::optional<Check> check;
    // A later download of a check may still be asked for while any entry is
    // in flight.
    m_changed.wait(lock, [&] {
        if (m_stopping)
            return true;
        if (!m_toDownload.empty()) {
            check.emplace(std::move(m_toDownload.front()));
            m_toDownload.pop_front();
            return true;
        }
        if (m_scheduler.AllTaken())
            return m_inFlight == 0;
        if (m_inFlight < m_settings.jobs)
            if (const std::optional<std::size_t> index = m_scheduler.Take()) {
                check.emplace(Check{*index, CCheckSequence(m_entries[*index], m_plan)});
                ++m_inFlight;
            }
        return check.has_value();
    });
    return check;
}

void CListChecker::HandOver(Check check, bool firstDownload) {
    {
        std::lock_guard lock(m_lock);
        if (firstDownload)
            m_scheduler.Release(check.index);
        const CheckStep next = check.sequence.Next();
        m_changed.notify_all();
        if (next != CheckStep::Done) {
            // A check cut off by Stop says nothing about the page: it gets
            // no verdict.
            if (next == CheckStep::Stopped || m_stopping) {
                --m_inFlight;
            } else if (next == CheckStep::Judge) {
                m_toParse.push_back(std::move(check));
            } else if (check.sequence.NextIsADownload()) {
                m_toDownload.push_back(std::move(check));
            } else if (next == CheckStep::Render) {
                // The page's bytes are judged and dropped: its download slot
                // is free.
                --m_inFlight;
                m_toRender.push_back(std::move(check));
            }
            return;
        }
    }
    Finish(check.index, check.sequence.TakeVerdict());
}

void CListChecker::Parse() {
    while (std::optional<Check> check = NextToParse()) {
        check->sequence.RunJudge(&m_stopParses);
        if (m_stopParses)
            break; // a parse ended by Stop says nothing about the page
        HandOver(std::move(*check));
    }
    std::lock_guard lock(m_lock);
    --m_parsesLeft;
    m_changed.notify_all();
}

std::optional<CListChecker::Check> CListChecker::NextToParse() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock,
                   [this] { return m_stopping || !m_toParse.empty() || m_downloadsLeft == 0; });
    if (m_stopping || m_toParse.empty())
        return std::nullopt;
    Check check = std::move(m_toParse.front());
    m_toParse.pop_front();
    return check;
}

void CListChecker::Render(CPageRenderer& renderer) {
    while (std::optional<Check> check = NextToRender()) {
        check->sequence.RunRender(renderer);
        if (check->sequence.Next() == CheckStep::Done)
            Finish(check->index, check->sequence.TakeVerdict(), false);
    }
    renderer.Close();
}

std::optional<CListChecker::Check> CListChecker::NextToRender() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_stopping || !m_toRender.empty() || m_parsesLeft == 0; });
    if (m_stopping || m_toRender.empty())
        return std::nullopt;
    Check check = std::move(m_toRender.front());
    m_toRender.pop_front();
    return check;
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

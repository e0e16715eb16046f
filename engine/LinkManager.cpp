#include "LinkManager.h"

#include "Clock.h"
#include "DueRule.h"
#include "JudgePage.h"
#include "RenderJudgement.h"
#include "TickCount.h"

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kPassInterval{100};
constexpr std::chrono::milliseconds kStopWait{1000};
// The longest the idle worker sleeps: the wall clock may be set or jump
// after a suspend, which no wait on the steady clock notices.
constexpr std::chrono::milliseconds kLongestSleep{60'000};

// The window's browser may run without its sandbox under the same rule as
// the command's.
RenderSettings WindowRenderSettings() {
    RenderSettings settings;
    settings.allowNoSandbox = NoSandboxAllowedByEnvironment();
    return settings;
}

// Whether a verdict says if the page links; errors and blocks do not.
bool SaysWhetherItLinks(LinkStatus status) {
    return status == LinkStatus::Ok || status == LinkStatus::NotFound ||
           status == LinkStatus::NoFollow;
}

} // namespace

CLinkManager& CLinkManager::GetInstance() {
    static CLinkManager instance({}, {}, WindowRenderSettings());
    return instance;
}

CLinkManager::CLinkManager(FetchLimits limits, CheckPace pace, RenderSettings render)
    : m_fetcher(std::move(limits)), m_pace(pace), m_renderMode(render.mode), m_renderer(render) {}

CLinkManager::~CLinkManager() {
    // A worker that Stop gave up waiting for, or one still starting, may be
    // about to run a check: it must be gone before the entries and the
    // fetcher are freed.
    {
        std::lock_guard lock(m_workerLock);
        m_quit = true;
        m_restartRequested = false;
        m_running = false;
        m_fetcher.Abort();
        m_renderer.Abort();
    }
    m_wake.Set();
    if (m_thread.IsHeld())
        m_thread.Join();
}

std::int32_t CLinkManager::AddLink(const LinkRecord& record) {
    LinkRecord copy = record;
    {
        std::lock_guard lock(m_lock);
        if (copy.id == -1)
            copy.id = UnusedIdFrom(TickCount());
        if (m_positionsValid)
            m_positions.emplace(copy.id, m_entries.size());
        m_entries.push_back({m_nextKey++, copy});
    }
    m_wake.Set();
    return copy.id;
}

void CLinkManager::UpdateLink(const LinkRecord& record) {
    {
        std::lock_guard lock(m_lock);
        const std::size_t position = PositionOf(record.id);
        if (position == m_entries.size())
            return;
        Slot& slot = m_entries[position];
        if (slot.record.siteUrl != record.siteUrl || slot.record.linkUrl != record.linkUrl)
            slot.onLink = LinkStatus::Unchecked; // another page or link: no loss to confirm
        slot.record = record;
    }
    m_wake.Set();
}

void CLinkManager::RemoveLink(std::int32_t id) {
    RemoveLinks({id});
}

void CLinkManager::RemoveLinks(const std::vector<std::int32_t>& ids) {
    std::unordered_map<std::int32_t, std::size_t> pending;
    for (const std::int32_t id : ids)
        ++pending[id];
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [&pending](const Slot& slot) {
        const auto it = pending.find(slot.record.id);
        if (it == pending.end() || it->second == 0)
            return false;
        --it->second;
        return true;
    });
    m_positionsValid = false;
}

void CLinkManager::ReplaceLinks(const std::vector<LinkRecord>& records) {
    {
        std::lock_guard lock(m_lock);
        std::unordered_map<std::int32_t, std::uint64_t> keys;
        for (const Slot& slot : m_entries)
            keys.emplace(slot.record.id, slot.key);
        m_entries.clear();
        m_positionsValid = false;
        for (const LinkRecord& record : records) {
            const auto kept = record.id == -1 ? keys.end() : keys.find(record.id);
            if (kept != keys.end()) {
                m_entries.push_back({kept->second, record});
                keys.erase(kept);
            } else {
                m_entries.push_back({m_nextKey++, record});
            }
        }
        GiveFreshIds();
    }
    m_wake.Set();
}

void CLinkManager::GiveFreshIds() {
    std::int32_t next = TickCount();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].record.id != -1)
            continue;
        next = UnusedIdFrom(next);
        m_entries[i].record.id = next;
        m_positions.emplace(next, i);
    }
    m_positionsValid = false; // the positions still name -1
}

// Ids come from the clock, and entries added within one millisecond would
// otherwise share one.
std::int32_t CLinkManager::UnusedIdFrom(std::int32_t id) const {
    while (id == -1 || PositionOf(id) != m_entries.size())
        id = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
    return id;
}

std::size_t CLinkManager::PositionOf(std::int32_t id) const {
    if (!m_positionsValid) {
        m_positions.clear();
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_positions.emplace(m_entries[i].record.id, i);
        m_positionsValid = true;
    }
    const auto it = m_positions.find(id);
    return it == m_positions.end() ? m_entries.size() : it->second;
}

LinkRecord CLinkManager::GetLink(std::int32_t id) const {
    std::lock_guard lock(m_lock);
    const std::size_t position = PositionOf(id);
    return position != m_entries.size() ? m_entries[position].record : LinkRecord{};
}

std::vector<LinkRecord> CLinkManager::GetLinks() const {
    std::lock_guard lock(m_lock);
    std::vector<LinkRecord> links;
    links.reserve(m_entries.size());
    for (const Slot& slot : m_entries)
        links.push_back(slot.record);
    return links;
}

void CLinkManager::RefreshAll() {
    if (!m_running)
        Start();
    {
        std::lock_guard lock(m_lock);
        for (Slot& slot : m_entries)
            slot.record.lastCheck = 0;
    }
    m_wake.Set();
}

void CLinkManager::RefreshLink(std::int32_t id) {
    if (!m_running)
        Start();
    {
        std::lock_guard lock(m_lock);
        const std::size_t position = PositionOf(id);
        if (position != m_entries.size())
            m_entries[position].record.lastCheck = 0;
    }
    m_wake.Set();
}

void CLinkManager::Start() {
    std::lock_guard lock(m_workerLock);
    if (m_workerActive) {
        // The thread has not yet decided to end: let it carry on as the new
        // worker, so that two never share the fetcher.
        m_restartRequested = true;
        return;
    }
    try {
        if (m_thread.IsHeld())
            m_thread.Join(); // it has left its loop; only its return is pending
        m_thread.Start(*this);
        m_workerActive = true;
    } catch (const std::exception&) {
        // The design keeps this silent: no thread, the running flag stays 0.
    }
}

void CLinkManager::Execute() {
    while (BeginRun()) {
        RunPasses();
        if (!ContinueAfterStop())
            return;
    }
}

bool CLinkManager::BeginRun() {
    // Under the lock, so that a registry being destroyed either keeps the
    // thread from running or aborts the transfer it is about to start.
    std::lock_guard lock(m_workerLock);
    if (m_quit) {
        m_workerActive = false;
        return false;
    }
    m_fetcher.ResetAbort();
    m_renderer.ResetAbort();
    m_running = true;
    return true;
}

bool CLinkManager::ContinueAfterStop() {
    std::lock_guard lock(m_workerLock);
    if (m_restartRequested && !m_quit) {
        m_restartRequested = false;
        return true;
    }
    m_running = false;
    m_workerActive = false;
    return false;
}

void CLinkManager::RunPasses() {
    std::chrono::milliseconds sleep = kPassInterval;
    while (m_running) {
        m_wake.WaitFor(sleep);
        if (!m_running)
            break;
        sleep = CheckDueEntries();
        m_renderer.Close();
    }
}

std::chrono::milliseconds CLinkManager::CheckDueEntries() {
    // The lock is held only to find the next due entry, to copy it and to
    // store its verdict, so the UI thread is never held up for the length
    // of a download.
    std::size_t index = 0;
    while (m_running) {
        LinkRecord entry;
        std::uint64_t key = 0;
        {
            std::lock_guard lock(m_lock);
            const std::int64_t now = NowSeconds();
            index = FirstDueFrom(index, now);
            if (index >= m_entries.size())
                return TimeUntilNextDue(now);
            entry = m_entries[index].record;
            // An outage between an OK and a lost link must not spare the
            // loss its second look.
            if (!SaysWhetherItLinks(entry.status))
                entry.status = m_entries[index].onLink;
            key = m_entries[index].key;
        }
        if (!CheckLink(entry))
            return kPassInterval; // stopped during the download: the entry stays due
        bool kept = false;
        index = StoreVerdict(key, entry, index, kept);
        if (kept)
            Notify(entry.id);
    }
    return kPassInterval;
}

namespace {

// Due by its interval, or because the server that turned its last check
// away asked to be asked again by now.
bool IsSlotDue(std::int64_t now, const LinkRecord& record, std::int64_t retryAt) {
    return IsDue(now, record.lastCheck, record.intervalHours) || (retryAt != 0 && now >= retryAt);
}

std::int64_t SecondsUntilSlotDue(std::int64_t now, const LinkRecord& record, std::int64_t retryAt) {
    const std::int64_t byInterval = SecondsUntilDue(now, record.lastCheck, record.intervalHours);
    return retryAt != 0 ? std::min(byInterval, std::max<std::int64_t>(retryAt - now, 0))
                        : byInterval;
}

// When to ask a server again that turned a check away and named a wait.
std::int64_t RetryTime(const LinkRecord& checked, std::int64_t now) {
    const std::optional<CheckEvidence>& evidence = checked.evidence;
    if (!evidence || evidence->blocked != Block::RateLimited || !evidence->retryAfter)
        return 0;
    return now + std::max<std::int64_t>(*evidence->retryAfter, 1);
}

} // namespace

std::size_t CLinkManager::FirstDueFrom(std::size_t index, std::int64_t now) const {
    while (index < m_entries.size() &&
           !IsSlotDue(now, m_entries[index].record, m_entries[index].retryAt))
        ++index;
    return index;
}

std::chrono::milliseconds CLinkManager::TimeUntilNextDue(std::int64_t now) const {
    std::int64_t seconds = kLongestSleep.count() / 1000;
    for (const Slot& slot : m_entries)
        seconds = std::min(seconds, SecondsUntilSlotDue(now, slot.record, slot.retryAt));
    return std::max(kPassInterval, std::chrono::milliseconds(seconds * 1000));
}

std::size_t CLinkManager::StoreVerdict(std::uint64_t key, const LinkRecord& checked,
                                       std::size_t index, bool& kept) {
    std::lock_guard lock(m_lock);
    // The entry is where it was unless the list changed during the check.
    auto it = index < m_entries.size() && m_entries[index].key == key
                  ? m_entries.begin() + static_cast<std::ptrdiff_t>(index)
                  : std::ranges::find(m_entries, key, &Slot::key);
    kept = it != m_entries.end();
    if (!kept)
        return index; // removed meanwhile: the entries behind it moved up
    it->record.status = checked.status;
    it->record.evidence = checked.evidence;
    it->record.lastCheck = NowSeconds();
    it->retryAt = RetryTime(checked, it->record.lastCheck);
    if (SaysWhetherItLinks(checked.status))
        it->onLink = checked.status;
    return static_cast<std::size_t>(it - m_entries.begin()) + 1;
}

void CLinkManager::Notify(std::int32_t id) {
    std::lock_guard lock(m_notifyLock);
    if (ILinkObserver* observer = m_observer.load())
        observer->LinkChecked(id, m_running);
}

void CLinkManager::SetObserver(ILinkObserver* observer) {
    std::lock_guard lock(m_notifyLock);
    m_observer = observer;
}

void CLinkManager::Stop() {
    {
        std::lock_guard lock(m_workerLock);
        m_restartRequested = false;
    }
    if (!m_running)
        return;
    m_running = false;
    // The worker may be asleep until its next entry is due: wake it to end.
    m_wake.Set();
    m_fetcher.Abort();
    m_renderer.Abort();
    // The worker may be waiting for this thread to handle its last notice;
    // without this, Stop would sit out its whole wait.
    if (ILinkObserver* observer = m_observer.load())
        observer->RunningCleared();
    if (m_thread.WaitFinished(kStopWait))
        m_thread.Join();
}

bool CLinkManager::CheckLink(LinkRecord& entry) {
    const auto render = [&](const FetchResult& page,
                            PageJudgement raw) -> std::optional<PageJudgement> {
        raw.evidence.robotsTxt = m_robots.Lookup(entry.siteUrl, page, m_fetcher);
        if (!WantsRender(m_renderMode, page, raw))
            return raw;
        return JudgeRendered(m_renderer, entry.siteUrl, std::move(raw), entry.linkUrl);
    };
    std::optional<PageJudgement> judgement = CheckEntry(m_fetcher, entry, m_pace, render);
    if (!judgement || m_fetcher.AbortFlag())
        return false; // nothing was learnt about the page: stopped
    entry.status = judgement->status;
    entry.evidence = std::move(judgement->evidence);
    return true;
}

void CLinkManager::AbortCheck() {
    m_fetcher.Abort();
    m_renderer.Abort();
}

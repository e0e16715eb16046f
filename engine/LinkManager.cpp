#include "LinkManager.h"

#include "Clock.h"
#include "DueRule.h"
#include "JudgePage.h"
#include "TickCount.h"

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kPassInterval{100};
constexpr std::chrono::milliseconds kStopWait{1000};

// The first slot carrying id, in list order; end() when none does.
template <typename Slots> auto FindById(Slots& slots, std::int32_t id) {
    return std::ranges::find(slots, id, [](const auto& slot) { return slot.record.id; });
}

} // namespace

CLinkManager& CLinkManager::GetInstance() {
    static CLinkManager instance;
    return instance;
}

CLinkManager::CLinkManager(FetchLimits limits) : m_fetcher(limits) {}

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
    }
    m_wake.Set();
    if (m_thread.IsHeld())
        m_thread.Join();
}

std::int32_t CLinkManager::AddLink(const LinkRecord& record) {
    LinkRecord copy = record;
    if (copy.id == -1)
        copy.id = TickCount();
    {
        std::lock_guard lock(m_lock);
        m_entries.push_back({m_nextKey++, copy});
    }
    m_wake.Set();
    return copy.id;
}

void CLinkManager::UpdateLink(const LinkRecord& record) {
    std::lock_guard lock(m_lock);
    const auto it = FindById(m_entries, record.id);
    if (it != m_entries.end())
        it->record = record;
}

void CLinkManager::RemoveLink(std::int32_t id) {
    std::lock_guard lock(m_lock);
    const auto it = FindById(m_entries, id);
    if (it != m_entries.end())
        m_entries.erase(it);
}

LinkRecord CLinkManager::GetLink(std::int32_t id) const {
    std::lock_guard lock(m_lock);
    const auto it = FindById(m_entries, id);
    return it != m_entries.end() ? it->record : LinkRecord{};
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
        const auto it = FindById(m_entries, id);
        if (it != m_entries.end())
            it->record.lastCheck = 0;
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
    while (m_running) {
        m_wake.WaitFor(kPassInterval);
        if (!m_running)
            break;
        CheckDueEntries();
    }
}

void CLinkManager::CheckDueEntries() {
    // The lock is held only to copy an entry and to store its verdict, so
    // the UI thread is never held up for the length of a download.
    std::size_t index = 0;
    while (m_running) {
        LinkRecord entry;
        std::uint64_t key = 0;
        {
            std::lock_guard lock(m_lock);
            if (index >= m_entries.size())
                return;
            entry = m_entries[index].record;
            key = m_entries[index].key;
        }
        if (!IsDue(NowSeconds(), entry.lastCheck, entry.intervalHours)) {
            ++index;
            continue;
        }
        CheckLink(entry);
        bool kept = false;
        index = StoreVerdict(key, entry.status, index, kept);
        if (kept)
            Notify(entry.id);
    }
}

std::size_t CLinkManager::StoreVerdict(std::uint64_t key, LinkStatus status, std::size_t index,
                                       bool& kept) {
    std::lock_guard lock(m_lock);
    const auto it = std::ranges::find(m_entries, key, &Slot::key);
    kept = it != m_entries.end();
    if (!kept)
        return index; // removed meanwhile: the entries behind it moved up
    it->record.status = status;
    it->record.lastCheck = NowSeconds();
    return static_cast<std::size_t>(it - m_entries.begin()) + 1;
}

void CLinkManager::Notify(std::int32_t id) {
    std::lock_guard lock(m_notifyLock);
    if (ILinkObserver* observer = m_observer.load())
        observer->LinkChecked(id);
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
    m_wake.Reset();
    m_fetcher.Abort();
    if (m_thread.WaitFinished(kStopWait))
        m_thread.Join();
}

void CLinkManager::CheckLink(LinkRecord& entry) {
    entry.status = JudgePage(m_fetcher.Download(entry.siteUrl), entry.linkUrl);
}

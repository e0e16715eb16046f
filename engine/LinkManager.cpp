#include "engine/LinkManager.h"

#include "core/Clock.h"
#include "core/DueRule.h"
#include "core/Verdict.h"
#include "engine/JudgePage.h"
#include "engine/RetryAfter.h"
#include "engine/TickCount.h"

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

// A server that turned the last check away is asked again when its wait is
// over, whatever the interval says: never sooner, however short the
// interval, and never later, since the wait is no longer than the interval.
bool IsSlotDue(std::int64_t now, const LinkRecord& record, std::int64_t retryAt) {
    return retryAt != 0 ? now >= retryAt : IsDue(now, record.lastCheck, record.intervalHours);
}

std::int64_t SecondsUntilSlotDue(std::int64_t now, const LinkRecord& record, std::int64_t retryAt) {
    return retryAt != 0 ? std::max<std::int64_t>(retryAt - now, 0)
                        : SecondsUntilDue(now, record.lastCheck, record.intervalHours);
}

bool IsRateLimited(const LinkRecord& checked) {
    return checked.evidence && checked.evidence->blocked == Block::RateLimited;
}

// The window asks a server that turned a check away again from its
// scheduler, not within the check: a check that waited a minute would hold
// up its whole round.
CheckPace WindowPace() {
    CheckPace pace;
    pace.longestRetrySeconds = 0;
    return pace;
}

} // namespace

CLinkManager& CLinkManager::GetInstance() {
    static CLinkManager instance({}, WindowPace(), WindowRenderSettings());
    return instance;
}

CLinkManager::CLinkManager(const FetchLimits& limits, CheckPace pace, const RenderSettings& render)
    : m_fetcher(limits), m_limits(limits), m_pace(pace), m_render(render),
      m_renderMode(render.mode), m_renderer(render) {
    m_checkSettings.jobs = 1;
}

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
    AbortRound();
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
        if (!SameAddresses(slot.record, record))
            ForgetPage(slot);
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
        for (Slot& slot : m_entries) {
            slot.record.lastCheck = 0;
            slot.retryAt = 0;
        }
    }
    m_wake.Set();
}

void CLinkManager::RefreshLink(std::int32_t id) {
    if (!m_running)
        Start();
    {
        std::lock_guard lock(m_lock);
        const std::size_t position = PositionOf(id);
        if (position != m_entries.size()) {
            m_entries[position].record.lastCheck = 0;
            m_entries[position].retryAt = 0;
        }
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
    // The notices go out with no lock held: an observer may call back.
    while (BeginRun()) {
        Notify([](ILinkObserver& observer) { observer.RunningChanged(true); });
        RunPasses();
        if (!ContinueAfterStop())
            break;
    }
    Notify([](ILinkObserver& observer) { observer.RunningChanged(false); });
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
    }
}

// Hands the round's notices to the registry: a finished check is stored in
// its slot and announced, a started one announced.
class CLinkManager::RoundRelay final : public IListCheckObserver {
public:
    RoundRelay(CLinkManager& registry, const std::vector<LinkRecord>& due,
               std::vector<std::uint64_t> keys, std::vector<std::size_t> positions)
        : m_registry(registry), m_due(due), m_keys(std::move(keys)),
          m_positions(std::move(positions)) {}

    void EntryStarted(std::size_t index) override {
        const std::int32_t id = m_due[index].id;
        m_registry.Notify([id](ILinkObserver& observer) { observer.CheckStarted(id); });
    }

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t) override {
        if (const auto stored = m_registry.StoreVerdict(m_keys[index], entry, m_positions[index]))
            m_registry.Notify(
                [&stored](ILinkObserver& observer) { observer.LinkChecked(*stored); });
    }

    void EntryReady(std::size_t, const LinkRecord&) override {}

private:
    CLinkManager& m_registry;
    const std::vector<LinkRecord>& m_due;
    std::vector<std::uint64_t> m_keys;
    std::vector<std::size_t> m_positions;
};

std::chrono::milliseconds CLinkManager::CheckDueEntries() {
    // The lock is held only to pick the due entries and, later, to store
    // each verdict, so the UI thread is never held up for a download.
    std::vector<LinkRecord> due;
    std::vector<std::uint64_t> keys;
    std::vector<std::size_t> positions;
    std::chrono::milliseconds sleep{0};
    std::int64_t nextDue = 0;
    {
        std::lock_guard lock(m_lock);
        const std::int64_t now = NowSeconds();
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const LinkRecord& record = m_entries[i].record;
            if (!IsSlotDue(now, record, m_entries[i].retryAt))
                continue;
            due.push_back(record);
            // An outage between an OK and a lost link must not spare the
            // loss its second look.
            if (!SaysWhetherItLinks(record.status))
                due.back().status = m_entries[i].onLink;
            keys.push_back(m_entries[i].key);
            positions.push_back(i);
        }
        if (due.empty()) {
            sleep = TimeUntilNextDue(now);
            nextDue = NextDue(now);
        }
    }
    if (due.empty()) {
        Notify([nextDue](ILinkObserver& observer) { observer.Idle(nextDue); });
        return sleep;
    }
    CheckRound(due, std::move(keys), std::move(positions));
    return kPassInterval;
}

void CLinkManager::CheckRound(const std::vector<LinkRecord>& due, std::vector<std::uint64_t> keys,
                              std::vector<std::size_t> positions) {
    ListCheckSettings settings;
    {
        std::lock_guard lock(m_lock);
        settings = m_checkSettings;
    }
    settings.limits = m_limits;
    settings.pace = m_pace;
    settings.render = m_render;
    settings.render.mode = m_renderMode;
    settings.robots = m_robots;
    const std::size_t total = due.size();
    const std::size_t atOnce = std::min(std::max<std::size_t>(settings.jobs, 1), total);
    RoundRelay relay(*this, due, std::move(keys), std::move(positions));
    CListChecker checker(due, settings, relay);
    Notify([total, atOnce](ILinkObserver& observer) { observer.RoundStarted(total, atOnce); });
    {
        // Stop either sees the round and aborts it, or has cleared the
        // running flag before the round would begin.
        std::lock_guard lock(m_roundLock);
        if (!m_running)
            return;
        checker.Start();
        m_round = &checker;
    }
    while (!checker.WaitFor(kLongestSleep) && m_running) {
    }
    {
        std::lock_guard lock(m_roundLock);
        m_round = nullptr;
    }
    checker.Stop(); // after an abort: the checks cut off store nothing
}

void CLinkManager::AbortRound() {
    std::lock_guard lock(m_roundLock);
    if (m_round)
        m_round->Abort();
}

void CLinkManager::SetCheckSettings(std::size_t jobs, std::size_t perHost) {
    std::lock_guard lock(m_lock);
    m_checkSettings.jobs = std::max<std::size_t>(jobs, 1);
    m_checkSettings.perHost = std::max<std::size_t>(perHost, 1);
}

std::chrono::milliseconds CLinkManager::TimeUntilNextDue(std::int64_t now) const {
    std::int64_t seconds = kLongestSleep.count() / 1000;
    for (const Slot& slot : m_entries)
        seconds = std::min(seconds, SecondsUntilSlotDue(now, slot.record, slot.retryAt));
    return std::max(kPassInterval, std::chrono::milliseconds(seconds * 1000));
}

std::int64_t CLinkManager::NextDue(std::int64_t now) const {
    std::int64_t next = 0;
    for (const Slot& slot : m_entries) {
        const std::int64_t at = now + SecondsUntilSlotDue(now, slot.record, slot.retryAt);
        next = next == 0 ? at : std::min(next, at);
    }
    return next;
}

std::optional<LinkRecord> CLinkManager::StoreVerdict(std::uint64_t key, const LinkRecord& checked,
                                                     std::size_t position) {
    std::lock_guard lock(m_lock);
    // The entry is where it was unless the list changed during the check.
    auto it = position < m_entries.size() && m_entries[position].key == key
                  ? m_entries.begin() + static_cast<std::ptrdiff_t>(position)
                  : std::ranges::find(m_entries, key, &Slot::key);
    if (it == m_entries.end())
        return std::nullopt; // removed meanwhile
    // Given another page or link meanwhile: the verdict is about the old
    // ones, and the entry stays as the edit left it, to be checked anew.
    if (!SameAddresses(it->record, checked))
        return std::nullopt;
    it->record.status = checked.status;
    it->record.evidence = checked.evidence;
    it->record.lastCheck = NowSeconds();
    ScheduleRetry(*it);
    if (SaysWhetherItLinks(checked.status))
        it->onLink = checked.status;
    return it->record;
}

bool CLinkManager::SameAddresses(const LinkRecord& a, const LinkRecord& b) {
    return a.siteUrl == b.siteUrl && a.linkUrl == b.linkUrl;
}

void CLinkManager::ForgetPage(Slot& slot) {
    slot.retryAt = 0;
    slot.refusals = 0;
    slot.onLink = LinkStatus::Unchecked;
}

void CLinkManager::ScheduleRetry(Slot& slot) {
    const LinkRecord& checked = slot.record;
    if (!IsRateLimited(checked)) {
        slot.refusals = 0;
        slot.retryAt = 0;
        return;
    }
    // Every download of a check that ended rate-limited was turned away.
    slot.refusals += std::max(checked.evidence->fetches, 1);
    slot.retryAt = checked.lastCheck + RetryWaitSeconds(checked.evidence->retryAfter, slot.refusals,
                                                        IntervalSeconds(checked.intervalHours));
}

template <typename Call> void CLinkManager::Notify(Call what) {
    std::lock_guard lock(m_notifyLock);
    if (ILinkObserver* observer = m_observer.load())
        what(*observer);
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
    AbortRound();
    if (m_thread.WaitFinished(kStopWait))
        m_thread.Join();
}

bool CLinkManager::CheckLink(LinkRecord& entry) {
    return CheckOneEntry(m_fetcher, entry, m_pace, m_renderMode, m_renderer, *m_robots);
}

void CLinkManager::RememberEarlierVerdicts(const std::vector<LinkRecord>& earlier) {
    const auto key = [](const LinkRecord& record) {
        return record.siteUrl + L'\n' + record.linkUrl;
    };
    std::unordered_map<std::wstring, LinkStatus> onLink;
    for (const LinkRecord& record : earlier)
        if (SaysWhetherItLinks(record.status))
            onLink.emplace(key(record), record.status);
    std::lock_guard lock(m_lock);
    for (Slot& slot : m_entries)
        if (const auto it = onLink.find(key(slot.record));
            it != onLink.end() && slot.onLink == LinkStatus::Unchecked)
            slot.onLink = it->second;
}

void CLinkManager::AbortCheck() {
    m_fetcher.Abort();
    m_renderer.Abort();
}

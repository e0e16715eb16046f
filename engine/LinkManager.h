#pragma once

#include "core/LinkRecord.h"
#include "engine/AutoResetEvent.h"
#include "engine/IExecutable.h"
#include "engine/ILinkObserver.h"
#include "engine/ListChecker.h"
#include "engine/PageFetcher.h"
#include "engine/PageRenderer.h"
#include "engine/QuorThread.h"
#include "engine/RenderSettings.h"
#include "engine/RobotsTxtCache.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// The registry of monitored entries and owner of the background worker
// that checks them. Every operation by id acts on the first entry, in list
// order, that carries the id.
//
// The worker checks in rounds: every entry due when a round begins is
// checked by a CListChecker, as the check command does, with as many checks
// at once and per host as SetCheckSettings says (one at a time until then).
// An entry that becomes due during a round is checked in the next one.
class CLinkManager final : public IExecutable {
public:
    static CLinkManager& GetInstance();

    // limits bound each download of the worker and pace its waits; tests
    // pass short ones. render says which pages a headless browser renders,
    // and its bounds.
    explicit CLinkManager(const FetchLimits& limits = {}, CheckPace pace = {},
                          const RenderSettings& render = {});
    ~CLinkManager();
    CLinkManager(const CLinkManager&) = delete;
    CLinkManager& operator=(const CLinkManager&) = delete;

    // Appends a copy; an id of -1 is replaced by the tick count. Wakes a
    // running worker but does not start one. Returns the stored id.
    std::int32_t AddLink(const LinkRecord& record);
    // Overwrites all fields, and wakes a running worker: a shorter interval
    // may make the entry due sooner. A check under way when the Site or Link
    // changes ends storing nothing and telling nobody, and what the worker
    // knew of the old page (a server's wait, the last verdict on the link)
    // is forgotten; a change of the interval or the enabled flag keeps the
    // check, whose verdict lands on the entry.
    void UpdateLink(const LinkRecord& record);
    void RemoveLink(std::int32_t id);
    // As RemoveLink for each id in turn, in one walk over the list.
    void RemoveLinks(const std::vector<std::int32_t>& ids);
    // Makes records the whole list, in their order; one with id -1 gets an id
    // no other entry carries. An entry that keeps its id also keeps a check
    // under way: the verdict lands on it unless its Site or Link changed, as
    // for UpdateLink. Wakes a running worker.
    void ReplaceLinks(const std::vector<LinkRecord>& records);
    LinkRecord GetLink(std::int32_t id) const; // id -1 when there is none
    std::vector<LinkRecord> GetLinks() const;

    // Make all entries, or one, due now and wake the worker, starting it
    // when it is not running.
    void RefreshAll();
    void RefreshLink(std::int32_t id);

    // Starts the worker. When a stopped worker is still finishing its last
    // check, that same thread carries on instead of a second one starting.
    void Start();
    void Execute() override;
    // How many entries the worker checks at once, and at most how many of
    // them on one host; from the next round on. 0 counts as 1.
    void SetCheckSettings(std::size_t jobs, std::size_t perHost);

    // Ends the worker: aborts every transfer under way and waits at most a
    // second for the thread. A check that was aborted stores nothing.
    void Stop() override;
    bool IsRunning() const { return m_running; }

    // Downloads the entry's page and stores the verdict in entry.status and
    // what the check saw in entry.evidence. A verdict that would lose the
    // link entry.status shows is confirmed by a second look first.
    // Returns false, leaving the entry as it was, when Stop aborted the
    // download.
    bool CheckLink(LinkRecord& entry);
    // Ends a CheckLink under way on another thread, its download and its
    // render, as Stop does for the worker's.
    void AbortCheck();
    // Which pages later checks render; the browser's bounds stay as built.
    void SetRenderMode(RenderMode mode) { m_renderMode = mode; }
    RenderMode GetRenderMode() const { return m_renderMode; }

    // What earlier runs last found for pages of the list (site, link and
    // status of each), given as the last verdict of each that said whether
    // the page links (the history's LatestOnLink): an entry whose first
    // check here loses the link it had then gets the same second look as a
    // loss found later. Errors and blocks say nothing either way and are
    // passed over.
    void RememberEarlierVerdicts(const std::vector<LinkRecord>& earlier);

    // Sets who is told about finished checks (nullptr for nobody). Returns
    // only once no call to the previous observer is in progress.
    void SetObserver(ILinkObserver* observer);

private:
    struct Slot {
        std::uint64_t key; // identifies the slot even when ids repeat
        LinkRecord record;
        // When to ask again a server that turned the last check away
        // (seconds since the epoch); 0 when none did.
        std::int64_t retryAt = 0;
        // Answers in a row that turned the entry's checks away: each one
        // doubles the wait before the next check.
        int refusals = 0;
        // The last verdict that said whether the page links, passing over
        // errors and blocks: what a loss is judged against.
        LinkStatus onLink = LinkStatus::Unchecked;
    };

    class RoundRelay;

    void RunPasses();
    // Checks every entry due now in one round; returns how long to sleep
    // until the next one is due.
    std::chrono::milliseconds CheckDueEntries();
    // Runs the round over the due entries, whose slots have these keys.
    void CheckRound(const std::vector<LinkRecord>& due, std::vector<std::uint64_t> keys,
                    std::vector<std::size_t> positions);
    std::chrono::milliseconds TimeUntilNextDue(std::int64_t now) const;
    // When the first entry will be due, in seconds since the epoch; 0 for
    // an empty list. Under m_lock.
    std::int64_t NextDue(std::int64_t now) const;
    // The first id from id on that no entry carries (-1 excluded); under m_lock.
    std::int32_t UnusedIdFrom(std::int32_t id) const;
    // The position of the first entry with id, or the list's size; under m_lock.
    std::size_t PositionOf(std::int32_t id) const;
    // Entries with id -1 get ids no other entry carries; under m_lock.
    void GiveFreshIds();
    // Stores a finished check's verdict in the slot with key (at position
    // unless the list changed) and returns the slot's record; none when the
    // entry was removed meanwhile, or its Site or Link is no longer the
    // checked one's.
    std::optional<LinkRecord> StoreVerdict(std::uint64_t key, const LinkRecord& checked,
                                           std::size_t position);
    static bool SameAddresses(const LinkRecord& a, const LinkRecord& b);
    // What the slot knew of its page, as a new slot has it; under m_lock.
    static void ForgetPage(Slot& slot);
    // Sets when the slot's entry is next checked after a check that its
    // server turned away, and counts the refusal; any other verdict ends
    // the count. Under m_lock.
    void ScheduleRetry(Slot& slot);
    // Calls what on the observer, if there is one.
    template <typename Call> void Notify(Call what);
    void AbortRound();
    bool BeginRun();
    bool ContinueAfterStop();

    std::vector<Slot> m_entries;
    // Id to position of its first entry, so that a finished check's row is
    // found without walking a long list; rebuilt after a removal.
    mutable std::unordered_map<std::int32_t, std::size_t> m_positions;
    mutable bool m_positionsValid = false;
    std::uint64_t m_nextKey = 1;
    CQuorThread m_thread;
    AutoResetEvent m_wake;
    mutable std::mutex m_lock;
    std::atomic<bool> m_running{false};
    PageFetcher m_fetcher; // CheckLink's
    const FetchLimits m_limits;
    const CheckPace m_pace;
    const RenderSettings m_render;
    std::atomic<RenderMode> m_renderMode;
    CPageRenderer m_renderer; // CheckLink's; a round's checker has browsers of its own
    // What robots.txt files said, for the life of the registry: the
    // window's whole session.
    const std::shared_ptr<RobotsTxtCache> m_robots = std::make_shared<RobotsTxtCache>();
    std::atomic<ILinkObserver*> m_observer{nullptr};
    ListCheckSettings m_checkSettings; // guarded by m_lock; one at a time until set

    std::mutex m_roundLock;          // guards m_round
    CListChecker* m_round = nullptr; // the round under way, for Stop to abort

    std::mutex m_notifyLock;     // held across an observer call
    std::mutex m_workerLock;     // guards the three flags below
    bool m_workerActive = false; // a thread is inside Execute and has not decided to end
    bool m_restartRequested = false;
    bool m_quit = false; // the registry is being destroyed
};

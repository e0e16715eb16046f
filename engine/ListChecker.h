#pragma once

#include "core/LinkRecord.h"
#include "engine/EntryCheck.h"
#include "engine/HostScheduler.h"
#include "engine/IListCheckObserver.h"
#include "engine/JudgePage.h"
#include "engine/PageFetcher.h"
#include "engine/PageRenderer.h"
#include "engine/RenderSettings.h"
#include "engine/RobotsTxtCache.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct ListCheckSettings {
    std::size_t jobs = 16;        // entries being downloaded, waiting or parsed at once
    std::size_t perHost = 2;      // requests to one host name at once
    std::size_t parseThreads = 0; // 0: one per processor core; never more than jobs
    FetchLimits limits;           // bound each download
    CheckPace pace;               // waits for servers that ask for time, and before a second look
    RenderSettings render;        // which pages a browser renders, and its bounds
    // What robots.txt files said, kept by whoever outlives one run; none:
    // each origin's file is read once for this run.
    std::shared_ptr<RobotsTxtCache> robots;
};

// Checks every entry of a list once, with several downloads at a time. Each
// download thread has its own fetcher; finished downloads are handed to a few
// parse threads, no more than the machine has cores, since parsing is pure
// processor work. At most `jobs` pages are held at any time, each within the
// fetcher's size limit, so memory stays bounded whatever the servers send.
// Every page is judged by JudgeFetch, the rule the window's worker uses, and
// each entry gets its evidence with its verdict. A rate-limited host gets no
// other request while its entry waits to ask again; a verdict that would lose
// the link the entry's status shows goes back to a download thread for a
// second look, whose verdict is the one given. Pages that need rendering
// wait for one of a few render threads, one per processor core, each with
// its own browser for the run; they hold no download slot meanwhile, so
// downloads go on while the browsers work.
class CListChecker {
public:
    CListChecker(std::vector<LinkRecord> entries, ListCheckSettings settings,
                 IListCheckObserver& observer);
    // Stops, as Stop does.
    ~CListChecker();
    CListChecker(const CListChecker&) = delete;
    CListChecker& operator=(const CListChecker&) = delete;

    void Start();
    // Waits at most timeout for every entry to be shown; true when all were.
    // Returns early, false, once Abort was called.
    bool WaitFor(std::chrono::milliseconds timeout);
    // From any thread, while the checker lives: aborts the transfers under
    // way and starts no other check, without waiting for anything. Stop
    // still has to be called, from the thread that started the checker.
    void Abort();
    // Aborts the transfers under way, starts no other check and waits for the
    // threads (a parse under way runs to its end). Entries that had not
    // finished get no verdict and are never shown; those that finished
    // behind them are shown, in list order, before Stop returns.
    void Stop();

private:
    struct Page {
        std::size_t index;
        EntryFetch fetch;
        bool confirming = false; // the second look at a lost link
        RobotsTxtAnswer robotsTxt = RobotsTxtAnswer::Unknown;
    };
    // A download to make: an entry's first, or the second look of a page.
    struct Job {
        std::size_t index;
        std::optional<EntryFetch> earlier; // the first look, for a second one
    };

    void Download(PageFetcher& fetcher);
    void Parse();
    std::optional<Job> NextToDownload();
    EntryFetch Fetch(PageFetcher& fetcher, const Job& job);
    void HoldHost(std::size_t index, bool hold);
    void HandOver(Page page);
    std::optional<Page> NextToParse();
    void Finish(std::size_t index, PageJudgement judgement, bool heldSlot = true);
    // Rendering, for the pages whose raw verdict is not the last word.
    struct Rendering {
        std::size_t index;
        PageJudgement raw;
    };
    void QueueRender(std::size_t index, PageJudgement raw);
    void Render(CPageRenderer& renderer);
    std::optional<Rendering> NextToRender();
    void ShowReady();

    std::vector<LinkRecord> m_entries;
    const ListCheckSettings m_settings;
    IListCheckObserver& m_observer;

    std::mutex m_lock; // guards the scheduling state below
    std::condition_variable m_changed;
    CHostScheduler m_scheduler;
    std::deque<Page> m_toParse;
    std::deque<Page> m_toConfirm;    // first looks that lost the link
    std::size_t m_inFlight = 0;      // taken and not yet judged or given up
    std::size_t m_downloadsLeft = 0; // download threads still running
    bool m_stopping = false;
    std::deque<Rendering> m_toRender;
    std::size_t m_parsesLeft = 0; // parse threads still running
    bool m_aborted = false;       // guarded by m_resultLock

    std::mutex m_resultLock; // guards the results and every observer call
    std::condition_variable m_shown;
    std::vector<bool> m_finished;
    std::size_t m_finishedCount = 0;
    std::size_t m_nextToShow = 0;

    std::shared_ptr<RobotsTxtCache> m_robots;
    std::vector<std::unique_ptr<PageFetcher>> m_fetchers;
    std::vector<std::unique_ptr<CPageRenderer>> m_renderers;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopParses{false}; // ends the parses under way at Stop
};

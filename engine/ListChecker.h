#pragma once

#include "core/LinkRecord.h"
#include "engine/CheckSequence.h"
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
// Each entry is checked by the steps of CCheckSequence, the single check's,
// each step run by a thread of its kind: downloads (the page, its second
// look, robots.txt) by the download threads, judging by the parse threads,
// renders by the render threads; the sequence says which step follows. A
// rate-limited host gets no other request while its entry waits to ask
// again. The later downloads of a check come before any new entry's. Pages
// that need rendering wait for one of a few render threads, one per
// processor core, each with its own browser for the run; they hold no
// download slot meanwhile, so downloads go on while the browsers work.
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
    // An entry's check between two of its steps.
    struct Check {
        std::size_t index;
        CCheckSequence sequence;
    };

    void Download(PageFetcher& fetcher);
    void Parse();
    void Render(CPageRenderer& renderer);
    std::optional<Check> NextToDownload();
    std::optional<Check> NextToParse();
    std::optional<Check> NextToRender();
    void HoldHost(std::size_t index, bool hold);
    // Hands the check to the threads of its next step, or finishes it;
    // firstDownload: the step just run was its first download, which held
    // its host.
    void HandOver(Check check, bool firstDownload = false);
    void Finish(std::size_t index, PageJudgement judgement, bool heldSlot = true);
    void ShowReady();

    std::vector<LinkRecord> m_entries;
    const ListCheckSettings m_settings;
    const CheckPlan m_plan; // what each entry's check does, from the settings
    IListCheckObserver& m_observer;

    std::mutex m_lock; // guards the scheduling state below
    std::condition_variable m_changed;
    CHostScheduler m_scheduler;
    std::deque<Check> m_toParse;
    std::deque<Check> m_toDownload;  // second looks and robots.txt, before new entries
    std::size_t m_inFlight = 0;      // taken and not yet judged or given up
    std::size_t m_downloadsLeft = 0; // download threads still running
    bool m_stopping = false;
    std::deque<Check> m_toRender;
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

#pragma once

#include "HostScheduler.h"
#include "IListCheckObserver.h"
#include "JudgePage.h"
#include "LinkRecord.h"
#include "PageFetcher.h"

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
};

// Checks every entry of a list once, with several downloads at a time. Each
// download thread has its own fetcher; finished downloads are handed to a few
// parse threads, no more than the machine has cores, since parsing is pure
// processor work. At most `jobs` pages are held at any time, each within the
// fetcher's size limit, so memory stays bounded whatever the servers send.
// Every page is judged by JudgePage, the rule the window's worker uses, and
// each entry gets its evidence with its verdict.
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
        FetchResult result;
    };

    void Download(PageFetcher& fetcher);
    void Parse();
    std::optional<std::size_t> NextToDownload();
    void HandOver(std::size_t index, FetchResult result);
    std::optional<Page> NextToParse();
    void Finish(std::size_t index, PageJudgement judgement);
    void ShowReady();

    std::vector<LinkRecord> m_entries;
    const ListCheckSettings m_settings;
    IListCheckObserver& m_observer;

    std::mutex m_lock; // guards the scheduling state below
    std::condition_variable m_changed;
    CHostScheduler m_scheduler;
    std::deque<Page> m_toParse;
    std::size_t m_inFlight = 0;      // taken and not yet judged or given up
    std::size_t m_downloadsLeft = 0; // download threads still running
    bool m_stopping = false;
    bool m_aborted = false; // guarded by m_resultLock

    std::mutex m_resultLock; // guards the results and every observer call
    std::condition_variable m_shown;
    std::vector<bool> m_finished;
    std::size_t m_finishedCount = 0;
    std::size_t m_nextToShow = 0;

    std::vector<std::unique_ptr<PageFetcher>> m_fetchers;
    std::vector<std::thread> m_threads;
};

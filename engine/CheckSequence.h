#pragma once

#include "core/LinkRecord.h"
#include "engine/EntryCheck.h"
#include "engine/JudgePage.h"
#include "engine/RenderSettings.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

class CPageRenderer;
class PageFetcher;
class RobotsTxtCache;

// The steps of one check, in the order they come:
//
//     Download -> Judge -> (would lose the link?) Confirm -> Judge
//              -> RobotsTxt -> (wanted?) Render -> Done
//
// and Stopped, at any step, when an abort cut it: nothing was learnt.
enum class CheckStep {
    Download,  // the page, waiting for a server that asks for time (FetchPatiently)
    Judge,     // the last download's verdict and evidence (JudgeFetch)
    Confirm,   // after a pause, a fresh download of a page that would lose the link
    RobotsTxt, // what the site's robots.txt says of the page judged
    Render,    // the page in a headless browser, judged again (JudgeRendered)
    Done,
    Stopped,
};

// What a check does besides download and judge.
struct CheckPlan {
    CheckPace pace;
    // Which pages a browser renders.
    RenderMode render = RenderMode::Never;
    // Whether the site's robots.txt is read; false for a check whose
    // caller wants the page's requests alone.
    bool robotsTxt = true;
};

// One check of one entry: where it stands and what it does next. Both ways
// of checking run its steps: the single check one after another on the
// calling thread (RunCheck), the list checker each on a thread of its kind
// (downloads, parses, renders). Which step follows is decided here alone,
// from what the step before produced.
//
// A loss is judged against the entry's status as the check starts: the
// caller primes it with the last verdict that said whether the page links
// (see SaysWhetherItLinks), so that an outage between an OK and a page
// without the link does not spare the loss its second look.
class CCheckSequence {
public:
    CCheckSequence(const LinkRecord& entry, CheckPlan plan);

    CheckStep Next() const { return m_next; }
    // Whether the next step goes over the network: Download, Confirm or
    // RobotsTxt.
    bool NextIsADownload() const;

    // Runs the next step when it is a download. hold is FetchPatiently's:
    // told before and after each wait for a server that asked for time.
    void RunDownload(PageFetcher& fetcher, RobotsTxtCache& robots,
                     const std::function<void(bool)>& hold = {});
    // Runs Judge; stop (set from another thread) ends the parse, and the
    // check with it.
    void RunJudge(const std::atomic<bool>* stop);
    // Runs Render.
    void RunRender(CPageRenderer& renderer);

    // The verdict and evidence, once Next is Done.
    PageJudgement TakeVerdict() { return std::move(m_judgement); }

private:
    void Judged(PageJudgement judgement);
    void PastRobotsTxt();

    const std::wstring m_site;
    const std::wstring m_link;
    const LinkStatus m_before;
    const CheckPlan m_plan;
    CheckStep m_next = CheckStep::Download;
    bool m_confirmed = false;
    EntryFetch m_fetch;
    PageJudgement m_judgement;
    bool m_renderWanted = false;
};

// Runs every step of the check on the calling thread; the verdict, or none
// when an abort of the fetcher or the renderer stopped it.
std::optional<PageJudgement> RunCheck(CCheckSequence& check, PageFetcher& fetcher,
                                      RobotsTxtCache& robots, CPageRenderer& renderer);

#include "engine/CheckSequence.h"

#include "core/Verdict.h"
#include "engine/PageFetcher.h"
#include "engine/PageRenderer.h"
#include "engine/RenderJudgement.h"
#include "engine/RobotsTxtCache.h"

#include <utility>

CCheckSequence::CCheckSequence(const LinkRecord& entry, CheckPlan plan)
    : m_site(entry.siteUrl), m_link(entry.linkUrl), m_before(entry.status), m_plan(plan) {}

bool CCheckSequence::NextIsADownload() const {
    return m_next == CheckStep::Download || m_next == CheckStep::Confirm ||
           m_next == CheckStep::RobotsTxt;
}

void CCheckSequence::RunDownload(PageFetcher& fetcher, RobotsTxtCache& robots,
                                 const std::function<void(bool)>& hold) {
    switch (m_next) {
    case CheckStep::Download:
        m_fetch = FetchPatiently(fetcher, m_site, m_plan.pace, hold);
        break;
    case CheckStep::Confirm:
        m_fetch = FetchToConfirm(fetcher, m_site, m_plan.pace, m_fetch);
        m_confirmed = true;
        break;
    case CheckStep::RobotsTxt:
        m_judgement.evidence.robotsTxt = robots.Lookup(m_site, m_fetch.page, fetcher);
        // A read cut short says nothing about the rules, nor does the check.
        if (fetcher.AbortFlag())
            m_next = CheckStep::Stopped;
        else
            PastRobotsTxt();
        return;
    default:
        return;
    }
    m_next = m_fetch.page.ending == TransferEnding::Aborted ? CheckStep::Stopped : CheckStep::Judge;
}

void CCheckSequence::RunJudge(const std::atomic<bool>* stop) {
    if (m_next != CheckStep::Judge)
        return;
    PageJudgement judgement = JudgeFetch(m_fetch, m_link, stop);
    if (stop && *stop)
        m_next = CheckStep::Stopped; // a parse cut short says nothing about the page
    else
        Judged(std::move(judgement));
}

void CCheckSequence::Judged(PageJudgement judgement) {
    // The second look's verdict is the one given, whatever it is.
    if (!m_confirmed && IsLinkLoss(m_before, judgement.status)) {
        m_next = CheckStep::Confirm;
        return;
    }
    m_judgement = std::move(judgement);
    m_renderWanted = WantsRender(m_plan.render, m_fetch.page, m_judgement);
    // The page's bytes are judged: only its addresses and answer are read
    // from here on, so a check waiting for robots.txt or a browser holds no
    // page.
    std::string().swap(m_fetch.page.body);
    if (m_plan.robotsTxt)
        m_next = CheckStep::RobotsTxt;
    else
        PastRobotsTxt();
}

void CCheckSequence::PastRobotsTxt() {
    m_next = m_renderWanted ? CheckStep::Render : CheckStep::Done;
}

void CCheckSequence::RunRender(CPageRenderer& renderer) {
    if (m_next != CheckStep::Render)
        return;
    std::optional<PageJudgement> rendered =
        JudgeRendered(renderer, m_site, std::move(m_judgement), m_link);
    if (!rendered) {
        m_next = CheckStep::Stopped;
        return;
    }
    m_judgement = std::move(*rendered);
    m_next = CheckStep::Done;
}

std::optional<PageJudgement> RunCheck(CCheckSequence& check, PageFetcher& fetcher,
                                      RobotsTxtCache& robots, CPageRenderer& renderer) {
    while (true) {
        switch (check.Next()) {
        case CheckStep::Download:
        case CheckStep::Confirm:
        case CheckStep::RobotsTxt:
            check.RunDownload(fetcher, robots);
            break;
        case CheckStep::Judge:
            check.RunJudge(&fetcher.AbortFlag());
            break;
        case CheckStep::Render:
            check.RunRender(renderer);
            break;
        case CheckStep::Done:
            return check.TakeVerdict();
        case CheckStep::Stopped:
            return std::nullopt;
        }
    }
}

#include "app/RunAnnouncer.h"

#include "app/ChangeNews.h"
#include "app/CommandMessage.h"
#include "app/ListPrinter.h"
#include "engine/WebhookPoster.h"

#include <ostream>

CRunAnnouncer::CRunAnnouncer(std::ostream& err, Settings settings)
    : m_err(err), m_settings(std::move(settings)) {}

bool CRunAnnouncer::Announce(std::int64_t runTime, const std::vector<VerdictChange>& changes) {
    if (m_settings.notify)
        Notify(changes);
    if (m_settings.webhook.empty())
        return true;
    std::vector<VerdictChange> told;
    for (const VerdictChange& change : changes) {
        if (m_settings.webhookAll || change.Lost())
            told.push_back(change);
    }
    return told.empty() || PostWebhook(runTime, told);
}

void CRunAnnouncer::Notify(const std::vector<VerdictChange>& changes) {
    CDesktopNotice notice(m_settings.notifyTimeout);
    for (const VerdictChange& change : changes) {
        if (!change.Lost())
            continue;
        // What stops one notification stops the others: say it once.
        if (const Result<> sent = notice.Send(kLostTitle, LostText(change)); !sent) {
            CommandWarning(m_err) << "no desktop notification: " << sent.Reason() << '\n';
            return;
        }
    }
}

bool CRunAnnouncer::PostWebhook(std::int64_t runTime, const std::vector<VerdictChange>& changes) {
    const CWebhookPoster poster(m_settings.webhookLimits);
    const std::string document = JsonText(WebhookDocument(runTime, changes));
    const Result<long> delivered = poster.Post(m_settings.webhook, document);
    if (!delivered)
        CommandMessage(m_err) << "the webhook was not delivered: " << delivered.Reason() << '\n';
    return delivered.Ok();
}

#pragma once

#include "app/CommandHistory.h"
#include "app/DesktopNotice.h"
#include "engine/PageFetcher.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// What --notify and --webhook do once a run's checks are recorded: one
// desktop notification for each lost link, and one POST of the run's lost
// links (of every change with webhookAll) to the webhook when there are
// any. The webhook speaks by the rule the notification and the exit status
// follow, so that an outage or a first check does not page anybody. Neither may cost the run its
// output or its history, so they come last, and their failures are lines
// on the error stream.
class CRunAnnouncer {
public:
    struct Settings {
        bool notify = false;
        std::string webhook;       // empty: none
        bool webhookAll = false;   // post every change, not only the losses
        FetchLimits webhookLimits; // the fetcher's limits
        std::chrono::milliseconds notifyTimeout = std::chrono::seconds(5);
    };

    CRunAnnouncer(std::ostream& err, Settings settings);

    // Tells of the run's changes. False when the webhook was not delivered.
    bool Announce(std::int64_t runTime, const std::vector<VerdictChange>& changes);

private:
    void Notify(const std::vector<VerdictChange>& changes);
    bool PostWebhook(std::int64_t runTime, const std::vector<VerdictChange>& changes);

    std::ostream& m_err;
    const Settings m_settings;
};

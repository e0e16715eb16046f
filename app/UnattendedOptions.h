#pragma once

#include "app/CommandHistory.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The options for runs nobody watches, under a timer or cron: --notify,
// --webhook URL with --webhook-all, and --report FILE with --since and
// --report-title.
struct UnattendedOptions {
    bool notify = false;
    std::string webhook;
    bool webhookAll = false;
    std::string report;
    std::string since = "30d";
    std::string reportTitle; // empty for the report's default title
    int reportDays = 30;     // since, read by Check
    std::chrono::milliseconds notifyTimeout = std::chrono::seconds(5); // for tests

    void AddTo(CLI::App& app);
    // Reads what the parser could not check; false, with a message on err,
    // when something is wrong.
    bool Check(std::ostream& err);

    // Whether the run must know its changes to tell of them.
    bool Announces() const { return notify || !webhook.empty(); }
    // Notifies and posts the run's changes as asked. False when the webhook
    // was not delivered.
    bool Announce(std::int64_t runTime, const std::vector<VerdictChange>& changes,
                  std::ostream& err) const;
};

// The exit status of a run whose notices and files went as sideOutputs
// says: a failed webhook or report turns success into 2 (something to look
// into), but does not hide a lost link or an interrupt.
int WithSideOutputs(int status, bool sideOutputs);

#include "app/UnattendedOptions.h"

#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/RunAnnouncer.h"
#include "storage/ReplaceFile.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <ostream>

namespace {

// The longest period a report covers: the history keeps at most a thousand
// checks of an entry, a few years of checks every six hours.
constexpr int kMostDays = 3660;

} // namespace

void UnattendedOptions::AddTo(CLI::App& app) {
    app.add_flag("--notify", notify,
                 "Show a desktop notification for each link lost since the last recorded check")
        ->excludes("--history")
        ->excludes("--import")
        ->excludes("--export")
        ->excludes("--no-history");
    app.add_option("--webhook", webhook,
                   "After a run that lost links, POST its changes as JSON to the http or https URL")
        ->type_name("URL")
        ->check(CLI::Validator(
            [](const std::string& url) {
                return url.starts_with("http://") || url.starts_with("https://")
                           ? std::string()
                           : std::string("--webhook takes an http or https address");
            },
            "URL"))
        ->excludes("--history")
        ->excludes("--import")
        ->excludes("--export")
        ->excludes("--no-history");
    app.add_flag("--webhook-all", webhookAll,
                 "Post every change to the --webhook, not only the lost links")
        ->needs("--webhook");
    app.add_option("--report", report,
                   "Write an HTML report of the list and its history to FILE after the checks")
        ->type_name("FILE")
        ->excludes("--site")
        ->excludes("--history")
        ->excludes("--import")
        ->excludes("--export");
    app.add_option("--since", since, "The period of --report's chart and changes (default 30d)")
        ->type_name("DAYSd")
        ->needs("--report");
    app.add_option("--report-title", reportTitle,
                   "The title and heading of --report's page, such as the client's name")
        ->type_name("TEXT")
        ->needs("--report");
}

bool UnattendedOptions::Check(std::ostream& err) {
    const bool daysRead =
        since.size() >= 2 && since.back() == 'd' &&
        std::from_chars(since.data(), since.data() + since.size() - 1, reportDays).ptr ==
            since.data() + since.size() - 1 &&
        reportDays >= 1 && reportDays <= kMostDays;
    if (!daysRead) {
        CommandMessage(err) << "--since takes a number of days from 1 to " << kMostDays
                            << ", such as 30d\n";
        return false;
    }
    // A report that could never be written is refused before the checks,
    // not after them.
    if (!report.empty()) {
        if (const Result<> may = MayWriteOutput(report); !may) {
            CommandMessage(err) << "cannot write the report " << report << ": " << may.Reason()
                                << '\n';
            return false;
        }
    }
    const bool httpWebhook =
        webhook.empty() || webhook.starts_with("http://") || webhook.starts_with("https://");
    if (!httpWebhook) {
        CommandMessage(err) << "--webhook takes an http or https address\n";
        return false;
    }
    return true;
}

bool UnattendedOptions::Announce(std::int64_t runTime, const std::vector<VerdictChange>& changes,
                                 std::ostream& err) const {
    if (!Announces())
        return true;
    CRunAnnouncer::Settings settings;
    settings.notify = notify;
    settings.webhook = webhook;
    settings.webhookAll = webhookAll;
    return CRunAnnouncer(err, settings).Announce(runTime, changes);
}

int WithSideOutputs(int status, bool sideOutputs) {
    return !sideOutputs && status == kExitOk ? kExitUsage : status;
}

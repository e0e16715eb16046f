#include "app/CheckCommand.h"

#include "app/CheckHelpText.h"
#include "app/CommandHistory.h"
#include "app/CommandMessage.h"
#include "app/ExitStatus.h"
#include "app/ExportCommand.h"
#include "app/HistoryObserver.h"
#include "app/HistoryOutput.h"
#include "app/ImportCommand.h"
#include "app/ListForCommand.h"
#include "app/ListPrinter.h"
#include "app/ListReport.h"
#include "app/OutputFormat.h"
#include "app/RunAnnouncer.h"
#include "app/UnattendedOptions.h"
#include "core/Clock.h"
#include "core/EntryAddresses.h"
#include "core/EntryText.h"
#include "core/TextConversion.h"
#include "core/Version.h"
#include "engine/EntryCheck.h"
#include "engine/ListChecker.h"
#include "engine/PageFetcher.h"
#include "engine/PageRenderer.h"
#include "engine/RenderSettings.h"
#include "engine/RobotsTxtCache.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <ostream>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kInterruptPoll{50};

struct Options {
    std::string site;
    std::string link;
    std::string list;
    OutputFormat format = OutputFormat::Text;
    std::string importFile;
    bool exportList = false;
    bool dryRun = false;
    bool explain = false;
    std::size_t jobs = 16;
    std::size_t perHost = 2;
    bool changes = false;
    bool history = false;
    bool noHistory = false;
    std::string render = "auto";
    std::string browser;
    bool renderNoSandbox = false;
    UnattendedOptions unattended;
};

RenderSettings RenderSettingsOf(const Options& options) {
    RenderSettings settings;
    settings.mode = RenderModeNamed(options.render).value_or(RenderMode::Auto);
    settings.browser = options.browser;
    settings.allowNoSandbox = options.renderNoSandbox || NoSandboxAllowedByEnvironment();
    return settings;
}

// Compares the run with the history when --changes, --notify or --webhook
// need to know what changed.
bool Compares(const Options& options) {
    return options.changes || options.unattended.Announces();
}

void PrintSingle(std::ostream& out, const Options& options, const LinkRecord& entry) {
    if (IsJson(options.format)) {
        out << JsonText(JsonOf(entry)) << '\n';
        return;
    }
    out << StatusText(entry.status) << '\n';
    if (options.explain && entry.evidence)
        out << "  " << EvidenceCell(entry) << '\n';
}

// Changes are recorded only once they are written: a change the user never
// saw would otherwise never be shown again.
bool ChangesWritten(std::ostream& out, std::ostream& err) {
    if (out.flush())
        return true;
    CommandMessage(err) << "cannot write the output; the changes are not recorded\n";
    return false;
}

// The signals that end a check in order: Ctrl+C, and the ones a service
// manager, kill or a closed terminal send. Any of them killing the process
// outright would leave the browser's profile folder behind.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal that arrived while entries are being checked, else 0; the
// check loops poll it.
std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int signal) {
    g_interrupted = signal;
}

// What a shell shows for a command the signal ended: 130 for Ctrl+C.
int InterruptedStatus() {
    return 128 + g_interrupted;
}

// Catches the interrupt signals for its lifetime, so they end the checks in
// order instead of killing the process with its output cut off.
class InterruptCatcher {
public:
    InterruptCatcher() {
        g_interrupted = 0;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kInterruptSignals); ++i)
            ::sigaction(kInterruptSignals[i], &action, &m_previous[i]);
    }
    ~InterruptCatcher() {
        for (std::size_t i = 0; i < std::size(kInterruptSignals); ++i)
            ::sigaction(kInterruptSignals[i], &m_previous[i], nullptr);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct sigaction m_previous[std::size(kInterruptSignals)] = {};
};

// Checks the entry on a thread of its own, so that Ctrl+C can end its
// download and its render in order: a browser left running would outlive
// the command. False when interrupted.
bool CheckInterruptibly(LinkRecord& entry, const RenderSettings& render) {
    PageFetcher fetcher;
    CPageRenderer renderer(render);
    RobotsTxtCache robots;
    const InterruptCatcher interrupts;
    std::atomic<bool> done{false};
    bool checked = false;
    std::thread check([&] {
        checked = CheckOneEntry(fetcher, entry, CheckPace{}, render.mode, renderer, robots);
        done = true;
    });
    while (!done) {
        std::this_thread::sleep_for(kInterruptPoll);
        if (g_interrupted) {
            fetcher.Abort();
            renderer.Abort();
        }
    }
    check.join();
    return checked && !g_interrupted;
}

int CheckOne(std::ostream& out, std::ostream& err, const Options& options) {
    // Read as the window's Add and an import read them, so that the page
    // checked here is the one an entry would name.
    const Result<EntryAddresses, EntryRefusal> addresses =
        ReadEntryAddresses(options.site, options.link);
    if (!addresses) {
        CommandMessage(err) << (addresses.Error().field == EntryRefusal::Field::Site ? "--site"
                                                                                     : "--link")
                            << ": " << addresses.Reason() << '\n';
        return kExitUsage;
    }
    LinkRecord entry;
    entry.siteUrl = FromUtf8(addresses->site);
    entry.linkUrl = FromUtf8(addresses->link);
    CCommandHistory history(err, !options.noHistory, Compares(options));
    // The entry's last recorded verdict tells the check whether a missing
    // link is a loss to confirm.
    std::vector<LinkRecord> primed = {entry};
    history.Prime(primed);
    entry = primed.front();
    if (!CheckInterruptibly(entry, RenderSettingsOf(options)))
        return InterruptedStatus();
    entry.lastCheck = NowSeconds();
    history.Add(1, entry);
    if (options.changes) {
        if (history.ReadFailed(err))
            return kExitUsage;
        for (const VerdictChange& change : history.Changes())
            PrintSingleChange(out, options.format, options.explain, change);
        // A JSON reader gets a value even when there is no news.
        if (history.Changes().empty() && options.format == OutputFormat::Json)
            out << "null\n";
        if (!ChangesWritten(out, err))
            return kExitUsage;
    }
    history.Finish();
    const bool announced = options.unattended.Announce(entry.lastCheck, history.Changes(), err);
    if (options.changes)
        return WithSideOutputs(history.AnyLost() ? kExitNotOk : kExitOk, announced);
    PrintSingle(out, options, entry);
    return WithSideOutputs(entry.status == LinkStatus::Ok ? kExitOk : kExitNotOk, announced);
}

int CheckList(std::ostream& out, std::ostream& err, const Options& options, bool showProgress) {
    LinkListFile file;
    std::vector<LinkRecord> entries;
    if (!LoadListForCommand(file, options.list, MissingList::IsAnError, entries, err))
        return kExitUsage;
    // With --changes the list's rows are not printed, only the progress.
    std::ostream discarded(nullptr);
    CListPrinter printer(options.changes ? discarded : out, showProgress ? &err : nullptr,
                         options.format, options.explain, entries);
    CCommandHistory history(err, !options.noHistory, Compares(options));
    history.Prime(entries);
    CListReport report(printer,
                       options.unattended.report.empty() ? std::vector<LinkRecord>() : entries,
                       options.unattended.reportDays, options.unattended.reportTitle);
    CHistoryObserver observer(
        options.unattended.report.empty() ? static_cast<IListCheckObserver&>(printer) : report,
        history);
    const std::int64_t runTime = NowSeconds();
    ListCheckSettings settings;
    settings.jobs = options.jobs;
    settings.perHost = options.perHost;
    settings.render = RenderSettingsOf(options);
    const InterruptCatcher interrupts;
    CListChecker checker(std::move(entries), settings, observer);
    printer.Begin();
    checker.Start();
    bool interrupted = false;
    while (!interrupted && !checker.WaitFor(kInterruptPoll)) {
        if (g_interrupted) {
            checker.Stop();
            interrupted = true;
        }
    }
    printer.End();
    observer.Drain();
    if (options.changes) {
        if (history.ReadFailed(err))
            return kExitUsage;
        PrintChanges(out, options.format, options.explain, history.Changes());
        if (!ChangesWritten(out, err))
            return kExitUsage;
    }
    history.Finish();
    if (interrupted)
        return InterruptedStatus();
    bool sideOutputs = options.unattended.Announce(runTime, history.Changes(), err);
    if (!options.unattended.report.empty())
        sideOutputs = report.Write(options.unattended.report, err) && sideOutputs;
    if (options.changes)
        return WithSideOutputs(history.AnyLost() ? kExitNotOk : kExitOk, sideOutputs);
    return WithSideOutputs(printer.AllOk() ? kExitOk : kExitNotOk, sideOutputs);
}

// What one run of the command does; the options allowed with each are left
// to the parser's needs and excludes.
enum class Mode { History, Import, Export, List, Single };

Mode ModeOf(const CLI::App& app, const Options& options) {
    if (options.history)
        return Mode::History;
    if (app.count("--import") > 0)
        return Mode::Import;
    if (options.exportList)
        return Mode::Export;
    return options.site.empty() ? Mode::List : Mode::Single;
}

// What the parser cannot tell about a check of one page.
bool SingleUsable(const CLI::App& app, const Options& options, std::ostream& err) {
    if (app.count("--link") == 0) {
        CommandMessage(err) << "--site needs --link\n";
        return false;
    }
    if (options.format == OutputFormat::Csv) {
        CommandMessage(err) << "--format csv applies to a whole list\n";
        return false;
    }
    return true;
}

} // namespace

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int RunCheckCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    bool showProgress) {
    CLI::App app{"Checks that web pages still link to your site: the page given with --site, "
                 "or else every entry of your list once, in list order. With --import or "
                 "--export it moves entries into or out of the list as CSV instead.",
                 "veltrane-check"};
    app.set_version_flag("--version", std::string("veltrane-check ") + VELTRANE_VERSION);
    app.footer(kHelpFooter);
    Options options;
    app.add_option("--site", options.site, "Address of the page to download and search");
    app.add_option("--link", options.link, "Address the page should link to")->needs("--site");
    app.add_option("--list", options.list, "List file to use instead of your own")
        ->excludes("--site");
    // Mapped to its enum once here. A transform added later runs earlier:
    // the name is checked first, so a wrong one is refused by name and a
    // number is not taken for a format.
    app.add_option("--format", options.format,
                   "Output format (csv only for a list; jsonl: one object a line)")
        ->transform(CLI::Transformer(kOutputFormatNames).description(""))
        ->transform(CLI::IsMember(kOutputFormatNames))
        ->type_name("TEXT");
    app.add_option("--jobs", options.jobs,
                   "Entries of a list checked at once (1: one after another)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}))
        ->excludes("--site");
    app.add_option("--per-host", options.perHost, "Requests to one host name at once")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}))
        ->excludes("--site");
    app.add_option("--import", options.importFile,
                   "Add the rows of the CSV file FILE (- for standard input) to the list")
        ->type_name("FILE")
        ->excludes("--site")
        ->excludes("--format");
    app.add_flag("--export", options.exportList, "Print the list as CSV, without checking it")
        ->excludes("--site")
        ->excludes("--format")
        ->excludes("--import");
    app.add_flag("--explain", options.explain,
                 "Under each verdict, one line of what the check saw (text format only)")
        ->excludes("--import")
        ->excludes("--export");
    app.add_flag("--dry-run", options.dryRun,
                 "With --import: show what would be added and skipped, write nothing")
        ->needs("--import");
    app.add_flag("--changes", options.changes,
                 "Print only the entries whose verdict differs from the one last recorded; "
                 "exit 1 when a page that showed the link no longer does")
        ->excludes("--import")
        ->excludes("--export");
    app.add_flag("--history", options.history,
                 "Print the recorded checks, newest first (with --site, those of one page)")
        ->excludes("--link")
        ->excludes("--list")
        ->excludes("--changes")
        ->excludes("--import")
        ->excludes("--export");
    app.add_flag("--no-history", options.noHistory, "Check without recording the verdicts")
        ->excludes("--changes")
        ->excludes("--history");
    app.add_option("--render", options.render,
                   "Render pages in a headless browser: auto (pages with scripts whose raw "
                   "bytes lack the link), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->excludes("--import")
        ->excludes("--export");
    app.add_option("--browser", options.browser,
                   "The browser to render with (default: chromium-headless-shell or "
                   "chromium on PATH)")
        ->type_name("PATH");
    app.add_flag("--render-no-sandbox", options.renderNoSandbox,
                 "Let the browser run without its sandbox when run as root, where the sandbox "
                 "cannot start (also VELTRANE_RENDER_NO_SANDBOX=1)");
    options.unattended.AddTo(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? kExitOk : kExitUsage;
    }
    if (options.site.empty() && app.count("--site") > 0) {
        CommandMessage(err) << "--site needs an address\n";
        return kExitUsage;
    }
    if (options.explain && options.format != OutputFormat::Text) {
        CommandMessage(err) << "--explain applies to the text format; json and csv always carry "
                               "the evidence\n";
        return kExitUsage;
    }
    if (!options.unattended.Check(err))
        return kExitUsage;
    switch (ModeOf(app, options)) {
    case Mode::History:
        return ShowHistory(out, err, options.format, options.site);
    case Mode::Import:
        return RunImport(options.importFile, options.list, options.dryRun, out, err);
    case Mode::Export:
        return RunExport(options.list, out, err);
    case Mode::List:
        return CheckList(out, err, options, showProgress);
    case Mode::Single:
        return SingleUsable(app, options, err) ? CheckOne(out, err, options) : kExitUsage;
    }
    return kExitUsage;
}

#include "app/CheckCommand.h"

#include "app/CheckHelpText.h"
#include "app/CommandHistory.h"
#include "app/CommandMessage.h"
#include "app/DiscoverCommand.h"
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
#include "core/ReferrerFilter.h"
#include "core/SiteAddress.h"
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

// The longest a waiting loop sleeps before it looks at the flag again. CheckInterruptibly also
// notices a finished check only after such a sleep, so a single check can take up to 50 ms longer
// than its work.
constexpr std::chrono::milliseconds kInterruptPoll{50};

struct Options {
    std::string site;
    std::string link;
    std::string list;
    OutputFormat format = OutputFormat::Text;
    std::string importFile;
    std::vector<std::string> discover;
    bool add = false;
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
    // The parser lets only auto, always and never through, so the fallback to Auto matters only
    // for a name RenderModeNamed does not know.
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
    // Output may sit in a buffer until now, so a full disk can first show up in this flush. The
    // stream also tests false when an earlier write failed.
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

ListCheckSettings ListSettingsOf(const Options& options) {
    ListCheckSettings settings;
    settings.jobs = options.jobs;
    settings.perHost = options.perHost;
    settings.render = RenderSettingsOf(options);
    return settings;
}

// Starts the checker and waits for it, stopping it at Ctrl+C (or SIGTERM,
// SIGHUP) under an InterruptCatcher. False when interrupted.
bool RunToTheEnd(CListChecker& checker) {
    checker.Start();
    while (!checker.WaitFor(kInterruptPoll)) {
        if (g_interrupted) {
            checker.Stop();
            return false;
        }
    }
    return true;
}

// Checks the entry on a thread of its own, so that Ctrl+C can end its
// download and its render in order: a browser left running would outlive
// the command. False when interrupted.
bool CheckInterruptibly(LinkRecord& entry, const RenderSettings& render) {
    // The thread below works on these locals by reference, so they are declared before it and the
    // function must not return until it is joined.
    PageFetcher fetcher;
    CPageRenderer renderer(render);
    RobotsTxtCache robots;
    const InterruptCatcher interrupts;
    std::atomic<bool> done{false};
    // A plain bool is enough: the thread writes it before it ends, and it is read only after join.
    bool checked = false;
    std::thread check([&] {
        checked = CheckOneEntry(fetcher, entry, CheckPace{}, render.mode, renderer, robots);
        done = true;
    });
    // An interrupt does not leave this loop. Both Abort calls are repeated at each poll until the
    // thread reports that it is done.
    while (!done) {
        std::this_thread::sleep_for(kInterruptPoll);
        if (g_interrupted) {
            fetcher.Abort();
            renderer.Abort();
        }
    }
    // Destroying a thread that was not joined would terminate the process. The wait is short,
    // since the thread has already set done.
    check.join();
    // A Ctrl+C that arrives just as the check finishes still counts, and the verdict is then
    // dropped.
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
    const InterruptCatcher interrupts;
    CListChecker checker(std::move(entries), ListSettingsOf(options), observer);
    printer.Begin();
    const bool interrupted = !RunToTheEnd(checker);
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

// Collects the verdicts of the pages found in the logs, and hands each
// finished check to the printer for the progress line.
class CDiscoveredVerdicts final : public IListCheckObserver {
public:
    CDiscoveredVerdicts(std::vector<DiscoveredPage>& pages, CListPrinter& progress)
        : m_pages(pages), m_progress(progress) {}

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) override {
        m_progress.EntryFinished(index, entry, finished);
    }
    void EntryReady(std::size_t index, const LinkRecord& entry) override {
        m_pages[index].entry = entry;
        m_ready.push_back(index);
    }
    // The pages that got a verdict, in their order; those an interrupt left
    // unchecked are left out.
    std::vector<DiscoveredPage> Checked() const {
        std::vector<DiscoveredPage> checked;
        for (const std::size_t index : m_ready)
            checked.push_back(m_pages[index]);
        return checked;
    }

private:
    std::vector<DiscoveredPage>& m_pages;
    CListPrinter& m_progress;
    std::vector<std::size_t> m_ready;
};

// Reads the access logs, checks every page that sent visitors from another
// site with the list check's settings, and prints those that are not
// referrer spam; with --add, adds those that link to the list.
int Discover(std::ostream& out, std::ostream& err, const Options& options, bool showProgress) {
    const CReferrerFilter filter(options.link);
    const std::string link = LinkForSite(options.link);
    if (!filter.Valid()) {
        CommandMessage(err) << "--link: name the site the pages should link to "
                               "(mysite.example)\n";
        return kExitUsage;
    }
    std::optional<LogReading> reading = ReadReferringPages(options.discover, filter, err);
    if (!reading)
        return kExitUsage;
    CommandMessage(err) << reading->lines << " log lines read, " << reading->pages.size()
                        << " pages of other sites referred visitors\n";
    if (reading->malformed > 0)
        CommandWarning(err) << reading->malformed
                            << " lines are not in the combined log format and were skipped\n";
    // Each page is read by the rule of every entry, so what is checked here
    // is what --add would add.
    std::vector<DiscoveredPage> pages;
    std::vector<LinkRecord> entries;
    std::size_t refused = 0;
    for (ReferringPage& page : reading->pages) {
        const Result<EntryAddresses, EntryRefusal> addresses =
            ReadEntryAddresses(page.address, link);
        if (!addresses) {
            if (addresses.Error().field == EntryRefusal::Field::Link) {
                CommandMessage(err) << "--link: " << addresses.Reason() << '\n';
                return kExitUsage;
            }
            ++refused;
            continue;
        }
        LinkRecord entry = RecordOf({addresses->site, addresses->link},
                                    static_cast<std::int32_t>(entries.size() + 1));
        entries.push_back(entry);
        pages.push_back({std::move(page), std::move(entry)});
    }
    reading.reset();
    if (refused > 0)
        CommandWarning(err) << refused << " referers are no address a list entry can hold\n";
    std::ostream discarded(nullptr);
    CListPrinter progress(discarded, showProgress ? &err : nullptr, options.format, false, entries);
    CDiscoveredVerdicts verdicts(pages, progress);
    const InterruptCatcher interrupts;
    CListChecker checker(std::move(entries), ListSettingsOf(options), verdicts);
    const bool interrupted = !RunToTheEnd(checker);
    std::vector<DiscoveredPage> checked = verdicts.Checked();
    if (const std::size_t spam = DropReferrerSpam(checked); spam > 0)
        CommandMessage(err) << spam
                            << " pages seen once that do not link to the site left out as "
                               "referrer spam\n";
    PrintDiscovered(out, options.format, checked);
    if (!out.flush()) {
        CommandMessage(err) << "cannot write the output\n";
        return kExitUsage;
    }
    if (interrupted)
        return InterruptedStatus();
    if (options.add)
        return AddDiscovered(checked, link, options.list, out, err);
    return kExitOk;
}

// What one run of the command does; the options allowed with each are left
// to the parser's needs and excludes.
enum class Mode { History, Import, Export, Discover, List, Single };

Mode ModeOf(const CLI::App& app, const Options& options) {
    if (options.history)
        return Mode::History;
    if (app.count("--import") > 0)
        return Mode::Import;
    if (app.count("--discover") > 0)
        return Mode::Discover;
    if (options.exportList)
        return Mode::Export;
    return options.site.empty() ? Mode::List : Mode::Single;
}

// What the parser cannot tell about a search of the logs.
bool DiscoverUsable(const CLI::App& app, const Options& options, std::ostream& err) {
    if (app.count("--link") == 0) {
        CommandMessage(err) << "--discover needs --link SITE, the site the pages should link to\n";
        return false;
    }
    if (options.unattended.Announces() || !options.unattended.report.empty()) {
        CommandMessage(err) << "--discover checks pages that are not in the list: it has no "
                               "changes to notify, post or report\n";
        return false;
    }
    return true;
}

// What the parser cannot tell about a check of one page.
bool SingleUsable(const CLI::App& app, const Options& options, std::ostream& err) {
    // The parser cannot simply make --site need --link, because --history takes --site and
    // excludes --link.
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
                 "--export it moves entries into or out of the list as CSV instead; with "
                 "--discover it finds the pages that link to your site in its access logs.",
                 "veltrane-check"};
    app.set_version_flag("--version", std::string("veltrane-check ") + VELTRANE_VERSION);
    app.footer(kHelpFooter);
    Options options;
    app.add_option("--site", options.site, "Address of the page to download and search");
    app.add_option("--link", options.link,
                   "Address the page should link to; with --discover or --import, the site "
                   "(SITE: SITE/* when it names no page)");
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
    app.add_option("--discover", options.discover,
                   "Find the pages that sent visitors from other sites in the access logs "
                   "LOG... (combined format, plain or .gz, - for standard input), check them "
                   "for a link to --link SITE and print them")
        ->type_name("LOG")
        ->expected(1, -1)
        ->excludes("--site")
        ->excludes("--import");
    app.add_flag("--add", options.add,
                 "With --discover: add the pages that link (OK or No Follow) to the list")
        ->needs("--discover");
    app.add_flag("--export", options.exportList, "Print the list as CSV, without checking it")
        ->excludes("--site")
        ->excludes("--format")
        ->excludes("--import")
        ->excludes("--discover");
    app.add_flag("--explain", options.explain,
                 "Under each verdict, one line of what the check saw (text format only)")
        ->excludes("--discover")
        ->excludes("--import")
        ->excludes("--export");
    app.add_flag("--dry-run", options.dryRun,
                 "With --import: show what would be added and skipped, write nothing")
        ->needs("--import");
    app.add_flag("--changes", options.changes,
                 "Print only the entries whose verdict differs from the one last recorded; "
                 "exit 1 when a page that showed the link no longer does")
        ->excludes("--discover")
        ->excludes("--import")
        ->excludes("--export");
    app.add_flag("--history", options.history,
                 "Print the recorded checks, newest first (with --site, those of one page)")
        ->excludes("--link")
        ->excludes("--list")
        ->excludes("--changes")
        ->excludes("--import")
        ->excludes("--discover")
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
    const Mode mode = ModeOf(app, options);
    if (app.count("--link") > 0 && mode != Mode::Single && mode != Mode::Discover &&
        mode != Mode::Import) {
        CommandMessage(err) << "--link needs --site, --discover or --import\n";
        return kExitUsage;
    }
    switch (mode) {
    case Mode::History:
        return ShowHistory(out, err, options.format, options.site);
    case Mode::Import:
        return RunImport(options.importFile, options.list, options.dryRun, out, err,
                         kMaxImportBytes, options.link.empty() ? "" : LinkForSite(options.link));
    case Mode::Discover:
        return DiscoverUsable(app, options, err) ? Discover(out, err, options, showProgress)
                                                 : kExitUsage;
    case Mode::Export:
        return RunExport(options.list, out, err);
    case Mode::List:
        return CheckList(out, err, options, showProgress);
    case Mode::Single:
        return SingleUsable(app, options, err) ? CheckOne(out, err, options) : kExitUsage;
    }
    return kExitUsage;
}

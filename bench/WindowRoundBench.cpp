// What the window costs with long lists, in figures:
//
//   window_round_bench sortfilter ROWS
//     Sorts and filters a list of ROWS entries the way a user does (header
//     clicks, a filter typed letter by letter, the status filter) and
//     prints how long each step held the UI thread, repaint included.
//
//   window_round_bench round [nometer]
//     Opens the real window on the list file of the current data folder
//     ($XDG_DATA_HOME/Veltrane/tessarin.xml), presses Start and waits until
//     every entry has been checked once. Prints the time from Start to the
//     last verdict, the longest the UI thread was late for a 5 ms timer
//     (its longest stall) and the UI thread's CPU per 1,000 checks, and how
//     long opening the window took. With nometer, no timer runs beside
//     the round, so the CPU figure is the window's own.
//
//   window_round_bench idle SECONDS
//     The same window left stopped: its longest stall over SECONDS, what
//     the machine's load alone costs the UI thread, for comparison.
//
// Not run by ctest; bench/window_round.sh runs both and the command beside.
// Needs QT_QPA_PLATFORM=offscreen (or a display).
#include "engine/LinkManager.h"
#include "storage/LinkListFile.h"
#include "ui/LinkReportCtrl.h"
#include "ui/TessarinDlg.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Milliseconds step held the UI thread, with the repaint it caused.
double Timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Entries on 1,000 hosts; every third one Not Found, every seventh one
// not yet checked, times spread over a day.
void Fill(CLinkManager& registry, int count) {
    for (int id = 1; id <= count; ++id) {
        LinkRecord record;
        record.id = id;
        record.siteUrl =
            L"http://site" + std::to_wstring(id % 1000) + L".example/post/" + std::to_wstring(id);
        record.linkUrl = id % 2 ? L"mysite.example" : L"shop.example";
        record.status = id % 7 == 0   ? LinkStatus::Unchecked
                        : id % 3 == 0 ? LinkStatus::NotFound
                                      : LinkStatus::Ok;
        record.lastCheck =
            record.status == LinkStatus::Unchecked ? 0 : 1'700'000'000 + id * 7 % 86400;
        registry.AddLink(record);
    }
}

int SortFilter(int rows) {
    CLinkManager registry;
    Fill(registry, rows);
    CLinkReportCtrl list(registry);
    list.resize(900, 600);
    list.Initialize();
    list.show();
    QApplication::processEvents();
    const auto report = [](const char* step, double ms) {
        std::printf("%-34s %8.1f ms\n", step, ms);
    };
    std::printf("%d rows\n", rows);
    report("sort by Site", Timed([&] { list.OnHeaderClicked(list.SiteColumn()); }));
    report("sort by Site, reversed", Timed([&] { list.OnHeaderClicked(list.SiteColumn()); }));
    report("sort by Status", Timed([&] { list.OnHeaderClicked(list.StatusColumn()); }));
    report("sort by Last check", Timed([&] { list.OnHeaderClicked(list.LastCheckColumn()); }));
    report("back to list order (#)", Timed([&] { list.OnHeaderClicked(list.NumberColumn()); }));
    report("sort by Site again", Timed([&] { list.OnHeaderClicked(list.SiteColumn()); }));
    const std::string typed = "site12.example/post/3";
    double longest = 0;
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        const QString text = QString::fromStdString(typed.substr(0, length));
        longest = std::max(longest, Timed([&] { list.SetFilterText(text); }));
    }
    report("filter typed, longest keystroke", longest);
    std::printf("%-34s %8d rows\n", "  left shown", list.GetVisibleCount());
    report("filter cleared", Timed([&] { list.SetFilterText(QString()); }));
    report("status filter Not OK", Timed([&] { list.SetStatusFilter(StatusFilter::NotOk); }));
    std::printf("%-34s %8d rows\n", "  left shown", list.GetVisibleCount());
    report("status filter All", Timed([&] { list.SetStatusFilter(StatusFilter::All); }));
    return 0;
}

// The UI thread's longest lateness for a timer firing every kTickMs.
class StallMeter : public QObject {
public:
    static constexpr int kTickMs = 5;

    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double elapsed = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            m_longest = std::max(m_longest, elapsed - kTickMs);
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start(kTickMs);
    }
    double Longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

int Round(bool meter) {
    CLinkManager registry;
    LinkListFile listFile;
    QElapsedTimer opening;
    opening.start();
    CTessarinDlg dlg(registry, listFile);
    dlg.show();
    QApplication::processEvents();
    const double openMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    const int entries = dlg.List().GetItemCount();
    int finished = 0;
    QEventLoop loop;
    QObject::connect(&dlg.List(), &CLinkReportCtrl::checkFinished, [&] {
        if (++finished == entries)
            loop.quit();
    });
    std::optional<StallMeter> stalls;
    if (meter)
        stalls.emplace();
    QElapsedTimer round;
    const double cpu = ThreadCpuSeconds();
    round.start();
    dlg.Action(CTessarinDlg::kStart)->trigger();
    if (entries > 0)
        loop.exec();
    const double seconds = static_cast<double>(round.nsecsElapsed()) / 1e9;
    const double cpuMs = (ThreadCpuSeconds() - cpu) * 1000;
    registry.Stop();
    std::printf("window: %d entries checked in %.2f s; longest UI stall %.1f ms; "
                "UI-thread CPU %.1f ms per 1,000 checks; opening took %.0f ms\n",
                finished, seconds, stalls ? stalls->Longest() : 0.0,
                cpuMs * 1000 / std::max(1, finished), openMs);
    return finished == entries ? 0 : 1;
}

int Idle(int seconds) {
    CLinkManager registry;
    LinkListFile listFile;
    CTessarinDlg dlg(registry, listFile);
    dlg.show();
    QApplication::processEvents();
    StallMeter stalls;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("idle window: longest UI stall %.1f ms in %d s\n", stalls.Longest(), seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "sortfilter") == 0)
        return SortFilter(std::stoi(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "round") == 0)
        return Round(!(argc == 3 && std::strcmp(argv[2], "nometer") == 0));
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0)
        return Idle(std::stoi(argv[2]));
    std::fprintf(stderr, "usage: window_round_bench sortfilter ROWS | round [nometer] | idle S\n");
    return 2;
}

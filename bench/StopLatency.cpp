// How long the window thread is held by Stop: during a stalled download,
// and while the worker waits for the window thread to take its last notice.
// Runs each case a number of times and prints the longest Stop.
//   QT_QPA_PLATFORM=offscreen build/bench/stop_latency
#include "engine/LinkManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawTcpServer.h"
#include "ui/VerdictCourier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 20;

void ProcessEventsFor(std::chrono::milliseconds time) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Milliseconds that Stop held the calling thread.
double TimedStop(CLinkManager& registry) {
    QElapsedTimer timer;
    timer.start();
    registry.Stop();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double StopDuringAStalledDownload() {
    RawTcpServer server([](RawConnection& c) {
        if (c.ReadRequestHead())
            c.Hold(20s);
    });
    CLinkManager registry;
    CVerdictCourier hop({.checked = [&](const LinkRecord& entry) { registry.UpdateLink(entry); }});
    registry.SetObserver(&hop);
    LinkRecord entry;
    entry.siteUrl = server.WideUrl("http", "/");
    registry.AddLink(entry);
    registry.RefreshAll();
    ProcessEventsFor(300ms);
    const double ms = TimedStop(registry);
    registry.SetObserver(nullptr);
    return ms;
}

double StopWhileTheLastNoticeWaits(LoopbackServer& server) {
    CLinkManager registry;
    CVerdictCourier hop({.checked = [&](const LinkRecord& entry) { registry.UpdateLink(entry); }});
    registry.SetObserver(&hop);
    LinkRecord entry;
    entry.siteUrl = server.WideUrl("/");
    registry.AddLink(entry);
    registry.RefreshAll();
    // The window thread is busy while the check ends, so the notice waits.
    QThread::msleep(300);
    const double ms = TimedStop(registry);
    ProcessEventsFor(50ms);
    registry.SetObserver(nullptr);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LoopbackServer server;
    server.Page("/", R"(<a href="http://example.org/">x</a>)");
    server.Start();
    double stalled = 0;
    double notice = 0;
    for (int i = 0; i < kRuns; ++i) {
        stalled = std::max(stalled, StopDuringAStalledDownload());
        notice = std::max(notice, StopWhileTheLastNoticeWaits(server));
    }
    std::printf("longest Stop over %d runs: during a stalled download %.1f ms, "
                "while the last notice waits %.1f ms\n",
                kRuns, stalled, notice);
    return 0;
}

// What large lists cost the window: removing every row at once, and the
// UI thread's work per finished check. Not run by ctest: start
// build/bench/window_bench by hand (see docs/performance.md).
#include "engine/LinkManager.h"
#include "ui/LinkReportCtrl.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Fill(CLinkManager& registry, int count) {
    for (int id = 1; id <= count; ++id) {
        LinkRecord record;
        record.id = id;
        record.siteUrl = L"http://site" + std::to_wstring(id) + L".example/page";
        record.linkUrl = L"mysite.example";
        registry.AddLink(record);
    }
}

void RemoveAll(int count) {
    CLinkManager registry;
    Fill(registry, count);
    CLinkReportCtrl list(registry);
    list.resize(900, 600);
    list.Initialize();
    list.show();
    QApplication::processEvents();
    list.selectAll();
    const double wall = WallSeconds();
    const double cpu = ThreadCpuSeconds();
    list.RemoveSelected();
    QApplication::processEvents();
    std::printf("remove all %7d rows: %7.3f s wall, %7.3f s UI-thread CPU, %d left\n", count,
                WallSeconds() - wall, ThreadCpuSeconds() - cpu, list.GetItemCount());
}

// The window's side of 1,000 checks: the worker has stored the verdict and
// time and hands the list the record, which rewrites its row. The entries
// are spread over the whole list, the last ones included.
void ChecksOnUiThread(int count) {
    constexpr int kChecks = 1000;
    CLinkManager registry;
    Fill(registry, count);
    CLinkReportCtrl list(registry);
    list.resize(900, 600);
    list.Initialize();
    list.show();
    QApplication::processEvents();
    const double cpu = ThreadCpuSeconds();
    for (int i = 0; i < kChecks; ++i) {
        const std::int32_t id = count - (i * (count / kChecks));
        LinkRecord entry = registry.GetLink(id);
        entry.status = LinkStatus::Ok;
        entry.lastCheck = std::time(nullptr);
        registry.UpdateLink(entry); // the worker's store, here on this thread
        list.OnLinkChecked(entry, {});
    }
    QApplication::processEvents();
    std::printf("1000 checks, %7d rows: %7.4f s UI-thread CPU\n", count, ThreadCpuSeconds() - cpu);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    for (const int count : {10'000, 20'000, 100'000})
        RemoveAll(count);
    for (const int count : {1'000, 10'000, 100'000})
        ChecksOnUiThread(count);
    return 0;
}

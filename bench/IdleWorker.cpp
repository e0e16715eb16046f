// CPU used by a started worker whose entries are all checked and not due
// for hours. Not run by ctest: bench/idle-cpu.sh runs it (see docs/performance.md).
#include "engine/LinkManager.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    CLinkManager registry;
    const std::int64_t now = std::time(nullptr);
    for (int id = 1; id <= count; ++id) {
        LinkRecord record;
        record.id = id;
        record.siteUrl = L"http://site" + std::to_wstring(id) + L".example/page";
        record.linkUrl = L"mysite.example";
        record.lastCheck = now; // checked just now: due again in 12 hours
        registry.AddLink(record);
    }
    registry.Start();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = ProcessCpuSeconds() - cpu;
    std::printf("%d entries, idle worker: %.3f s CPU in %d s = %.3f %% of a core\n", count, used,
                seconds, 100.0 * used / seconds);
    registry.Stop();
    return 0;
}

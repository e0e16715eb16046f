// The history's side of a run of veltrane-check over a long list: one batch
// of checks recorded, and the previous verdict of each entry looked up as
// --changes does.
#include "storage/VerdictHistory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<RecordedCheck> Run(int entries, std::int64_t time) {
    std::vector<RecordedCheck> checks;
    for (int i = 0; i < entries; ++i) {
        RecordedCheck check;
        check.site = "http://blog" + std::to_string(i) + ".example/2024/05/a-long-post-title";
        check.link = "mysite.example";
        check.time = time;
        check.status = i % 10 == 0 ? LinkStatus::NotFound : LinkStatus::Ok;
        checks.push_back(std::move(check));
    }
    return checks;
}

// A scratch database that already holds `earlier` runs of the list.
fs::path Prepared(int entries, int earlier) {
    const fs::path file = fs::temp_directory_path() / "veltrane-history-bench.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(file.string() + suffix);
    CVerdictHistory history(file);
    for (int run = 0; run < earlier; ++run)
        if (!history.Record(Run(entries, run)))
            std::abort();
    return file;
}

void RecordOneRun(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const fs::path file = Prepared(entries, static_cast<int>(state.range(1)));
    const std::vector<RecordedCheck> checks = Run(entries, 1000);
    for (auto _ : state) {
        CVerdictHistory history(file);
        if (const Result<> recorded = history.Record(checks); !recorded)
            state.SkipWithError(recorded.Reason().c_str());
    }
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(RecordOneRun)->Args({10000, 0})->Args({10000, 10})->Unit(benchmark::kMillisecond);

void LookUpPrevious(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const fs::path file = Prepared(entries, 10);
    const std::vector<RecordedCheck> checks = Run(entries, 1000);
    for (auto _ : state) {
        CVerdictHistory history(file);
        for (const RecordedCheck& check : checks)
            benchmark::DoNotOptimize(history.Last(check.site, check.link));
    }
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(LookUpPrevious)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

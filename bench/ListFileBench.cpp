// Load and save times of very large list files. Not run by ctest: start
// build/bench/listfile_bench by hand (see docs/performance.md).
#include "engine/LinkManager.h"
#include "storage/LinkListFile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of the benchmark's own, removed at exit.
const fs::path& Folder() {
    static const struct Scratch {
        fs::path path;
        Scratch() {
            std::string pattern = (fs::temp_directory_path() / "veltrane-bench-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                std::abort();
            path = pattern;
        }
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } scratch;
    return scratch.path;
}

// A list as the program writes it: the entries, saved once.
fs::path ListOf(int entries) {
    const fs::path path = Folder() / ("list-" + std::to_string(entries) + ".xml");
    if (fs::exists(path))
        return path;
    LinkListFile file;
    // Not there yet: it reads as an empty list; only its path is wanted.
    (void)file.Load(path);
    std::vector<LinkRecord> records;
    for (int n = 0; n < entries; ++n) {
        LinkRecord record;
        record.siteUrl =
            L"http://blog" + std::to_wstring(n) + L".example/post/" + std::to_wstring(n);
        record.linkUrl = L"mysite.example";
        records.push_back(record);
    }
    file.SetEntries(records);
    if (!file.Save())
        std::abort();
    return path;
}

void ReportFile(benchmark::State& state, const fs::path& path) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

// Reading the file and filling the registry, as at start-up.
void BM_LoadList(benchmark::State& state) {
    const fs::path path = ListOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LinkListFile file;
        if (!file.Load(path))
            state.SkipWithError("load failed");
        CLinkManager manager;
        for (const LinkRecord& record : *file.Entries())
            manager.AddLink(record);
        benchmark::DoNotOptimize(manager.GetLinks().size());
    }
    ReportFile(state, path);
}

// Rebuilding the entries and writing the file, as after every change.
void BM_SaveList(benchmark::State& state) {
    const fs::path path = ListOf(static_cast<int>(state.range(0)));
    LinkListFile file;
    if (!file.Load(path))
        state.SkipWithError("load failed");
    CLinkManager manager;
    for (const LinkRecord& record : *file.Entries())
        manager.AddLink(record);
    for (auto _ : state) {
        file.SetEntries(manager.GetLinks());
        if (!file.Save())
            state.SkipWithError("save failed");
    }
    ReportFile(state, path);
}

// 100,000 entries make about 19 MB; 520,000 about 100 MB.
BENCHMARK(BM_LoadList)->Arg(100'000)->Arg(520'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveList)->Arg(100'000)->Arg(520'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

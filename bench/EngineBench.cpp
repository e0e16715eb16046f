/*
 * Measures the speed of anchor extraction and of a whole link check, each beside a yardstick. The
 * parser benchmarks take a page by its index from a shared set and report bytes and anchors per
 * second; gumbo joins in only when it was found for the build. The check benchmarks fetch one
 * article from a loopback server inside this process and report checks per second, so the
 * product's path and the bare loop can be compared directly.
 */
#include "bench/BareLoop.h"
#include "bench/Pages.h"
#include "engine/ExtractAnchors.h"
#include "engine/LinkManager.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#ifdef VELTRANE_HAVE_GUMBO
#include <gumbo.h>
#endif

namespace {

// The pages are built once, on the first call, which each benchmark makes before its timed loop.
const std::string& PageFor(int kind) {
    static const std::string pages[] = {ArticlePage(), ManyAnchorsPage(100'000),
                                        LargePage(10u << 20), NestedPage(10'000)};
    return pages[kind];
}

// In the order of the pages in PageFor, as the same index picks both.
const char* kPageNames[] = {"article_100KB", "anchors_100k", "large_10MB", "nested_10k"};

// The anchors are those of one pass, so they are multiplied by the passes: 10 passes over 100,000
// anchors make 1,000,000, which kIsRate divides by the time taken.
void ReportPage(benchmark::State& state, const std::string& page, std::size_t anchors) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["anchors/s"] = benchmark::Counter(
        static_cast<double>(anchors * state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kPageNames[state.range(0)]);
}

void BM_ExtractAnchors(benchmark::State& state) {
    const std::string& page = PageFor(static_cast<int>(state.range(0)));
    std::size_t anchors = 0;
    for (auto _ : state)
        anchors = ExtractAnchors(page).size();
    ReportPage(state, page, anchors);
}
BENCHMARK(BM_ExtractAnchors)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

#ifdef VELTRANE_HAVE_GUMBO
std::size_t CountGumboAnchors(const GumboNode* root) {
    std::size_t count = 0;
    // A stack of its own instead of recursion, so a deeply nested page cannot exhaust the call
    // stack here.
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        // Only an element has v.element; for text or a comment the union holds something else.
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        if (node->v.element.tag == GUMBO_TAG_A) {
            // The results are dropped; the lookups are there for their cost in the timing.
            gumbo_get_attribute(&node->v.element.attributes, "href");
            gumbo_get_attribute(&node->v.element.attributes, "rel");
            ++count;
        }
        const GumboVector& children = node->v.element.children;
        // Pushed last to first, so that they are popped in document order.
        for (unsigned i = children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    return count;
}

// The same pages through gumbo, as a yardstick for the parser's speed.
void BM_GumboAnchors(benchmark::State& state) {
    const std::string& page = PageFor(static_cast<int>(state.range(0)));
    std::size_t anchors = 0;
    for (auto _ : state) {
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
        anchors = CountGumboAnchors(output->root);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    ReportPage(state, page, anchors);
}
// Runs the first three pages only, without nested_10k.
BENCHMARK(BM_GumboAnchors)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

LoopbackServer& ArticleServer() {
    // Never deleted, so the server lives until the process ends and both check benchmarks can
    // share it. The page is added before the start.
    static LoopbackServer* server = [] {
        auto* s = new LoopbackServer;
        s->Page("/article", ArticlePage());
        s->Start();
        return s;
    }();
    return *server;
}

// The product's own check path: download, parse, judge.
void BM_CheckLink(benchmark::State& state) {
    CLinkManager registry;
    LinkRecord entry;
    entry.siteUrl = ArticleServer().WideUrl("/article");
    entry.linkUrl = L"mysite.example";
    for (auto _ : state) {
        registry.CheckLink(entry);
        benchmark::DoNotOptimize(entry.status);
    }
    state.counters["checks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// A check spends part of its time waiting for the server, which CPU time would leave out, so the
// rate is taken from the wall clock.
BENCHMARK(BM_CheckLink)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a check can do with the same libraries: one reused curl
// handle, a tidy parse with the same options and a recursive walk.
void BM_BareLoop(benchmark::State& state) {
    BareLoop loop;
    const std::string url = ArticleServer().Url("/article");
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Check(url, "mysite.example"));
    state.counters["checks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

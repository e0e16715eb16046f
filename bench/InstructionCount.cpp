// Runs one piece of the check path a fixed number of times, so that
// valgrind's instruction count compares the pieces on a busy machine where
// wall-clock figures would not be repeatable. bench/instruction-counts.sh
// drives it.
#include "bench/BareLoop.h"
#include "bench/Pages.h"
#include "engine/ExtractAnchors.h"
#include "engine/LinkManager.h"
#include "tests/support/LoopbackServer.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#ifdef VELTRANE_HAVE_GUMBO
#include <gumbo.h>
#endif

namespace {

#ifdef VELTRANE_HAVE_GUMBO
std::size_t GumboOnly(const std::string& page) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return 1;
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: instruction_count extract|tidy|gumbo|check|bare|none "
                             "article|anchors\n");
        return 2;
    }
    const std::string mode = argv[1];
    const bool article = std::string(argv[2]) == "article";
    const std::string page = article ? ArticlePage() : ManyAnchorsPage(100'000);
    const int rounds = article ? 20 : 1;

    LoopbackServer server;
    server.Page("/page", page);
    server.Start();
    CLinkManager registry;
    LinkRecord entry;
    entry.siteUrl = server.WideUrl("/page");
    entry.linkUrl = L"mysite.example";
    BareLoop bare;

    const std::map<std::string, std::function<std::size_t()>> runs = {
        {"none", [] { return std::size_t{0}; }},
        {"extract", [&] { return ExtractAnchors(page).size(); }},
        {"tidy", [&] { return static_cast<std::size_t>(BareLoop::Parse(page, nullptr)); }},
#ifdef VELTRANE_HAVE_GUMBO
        {"gumbo", [&] { return GumboOnly(page); }},
#endif
        {"check",
         [&] {
             registry.CheckLink(entry);
             return static_cast<std::size_t>(entry.status);
         }},
        {"bare",
         [&] {
             return static_cast<std::size_t>(bare.Check(server.Url("/page"), "mysite.example"));
         }},
    };
    const auto run = runs.find(mode);
    if (run == runs.end())
        return 2;
    std::size_t sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink += run->second();
    std::printf("%zu\n", sink);
}

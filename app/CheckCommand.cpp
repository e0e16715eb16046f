#include "CheckCommand.h"

#include "LinkManager.h"
#include "StatusText.h"
#include "TextConversion.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <ctime>
#include <ostream>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotOk = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string site;
    std::string link;
    std::string format = "text";
};

void PrintSingle(std::ostream& out, const Options& options, const LinkRecord& entry) {
    if (options.format == "json") {
        const nlohmann::json result = {{"site", options.site},
                                       {"link", options.link},
                                       {"status", StatusText(entry.status)},
                                       {"code", static_cast<int>(entry.status)},
                                       {"checked", entry.lastCheck}};
        out << result.dump() << '\n';
    } else {
        out << StatusText(entry.status) << '\n';
    }
}

int CheckOne(std::ostream& out, const Options& options) {
    LinkRecord entry;
    entry.siteUrl = FromUtf8(options.site);
    entry.linkUrl = FromUtf8(options.link);
    CLinkManager manager;
    manager.CheckLink(entry);
    entry.lastCheck = static_cast<std::int64_t>(std::time(nullptr));
    PrintSingle(out, options, entry);
    return entry.status == LinkStatus::Ok ? kExitOk : kExitNotOk;
}

} // namespace

int RunCheckCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Checks that web pages still link to your site.", "veltrane-check"};
    app.set_version_flag("--version", std::string("veltrane-check ") + VELTRANE_VERSION);
    Options options;
    app.add_option("--site", options.site, "Address of the page to download and search");
    app.add_option("--link", options.link, "Address the page should link to")->needs("--site");
    app.get_option("--site")->needs("--link");
    app.add_option("--format", options.format, "Output format")
        ->check(CLI::IsMember({"text", "json"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? kExitOk : kExitUsage;
    }
    if (options.site.empty()) {
        err << "veltrane-check: --site and --link are required\n" << "Run with --help for more information.\n";
        return kExitUsage;
    }
    return CheckOne(out, options);
}

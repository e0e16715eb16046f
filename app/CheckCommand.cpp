#include "CheckCommand.h"

#include "CheckHelpText.h"
#include "Clock.h"
#include "Csv.h"
#include "EntryText.h"
#include "ExitStatus.h"
#include "ExportCommand.h"
#include "ImportCommand.h"
#include "LinkManager.h"
#include "ListForCommand.h"
#include "TextConversion.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

struct Options {
    std::string site;
    std::string link;
    std::string list;
    std::string format = "text";
    std::string importFile;
    bool exportList = false;
    bool dryRun = false;
};

// An entry's verdict as one JSON object; code is the verdict's number.
nlohmann::json JsonOf(const LinkRecord& entry) {
    return {{"site", ToUtf8(entry.siteUrl)},
            {"link", ToUtf8(entry.linkUrl)},
            {"status", StatusText(entry.status)},
            {"code", static_cast<int>(entry.status)},
            {"checked", entry.lastCheck}};
}

void PrintSingle(std::ostream& out, const Options& options, const LinkRecord& entry) {
    if (options.format == "json") {
        out << JsonOf(entry).dump() << '\n';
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
    entry.lastCheck = NowSeconds();
    PrintSingle(out, options, entry);
    return entry.status == LinkStatus::Ok ? kExitOk : kExitNotOk;
}

using Row = std::vector<std::string>;

// The cells of the list view's columns for the entry at position number.
Row CellsOf(std::size_t number, const LinkRecord& entry) {
    return {std::to_string(number), ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl),
            StatusText(entry.status), CheckTimeText(entry.lastCheck)};
}

const Row kHeader = {"#", "Site", "Link", "Status", "Last check"};

std::size_t DisplayWidth(const std::string& utf8) {
    return static_cast<std::size_t>(std::ranges::count_if(
        utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
    std::vector<std::size_t> widths(kHeader.size(), 0);
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                line += "  ";
            line += row[i];
            if (i + 1 < row.size())
                line.append(widths[i] - DisplayWidth(row[i]), ' ');
        }
        out << line << '\n';
    }
}

void PrintCsv(std::ostream& out, const std::vector<Row>& rows) {
    for (const Row& row : rows)
        out << CsvLine(row);
}

void PrintJson(std::ostream& out, const std::vector<LinkRecord>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        nlohmann::json object = {{"number", i + 1}};
        object.update(JsonOf(entries[i]));
        list.push_back(std::move(object));
    }
    out << list.dump() << '\n';
}

void PrintList(std::ostream& out, const std::string& format,
               const std::vector<LinkRecord>& entries) {
    if (format == "json") {
        PrintJson(out, entries);
        return;
    }
    std::vector<Row> rows = {kHeader};
    for (std::size_t i = 0; i < entries.size(); ++i)
        rows.push_back(CellsOf(i + 1, entries[i]));
    if (format == "csv")
        PrintCsv(out, rows);
    else
        PrintTable(out, rows);
}

int CheckList(std::ostream& out, std::ostream& err, const Options& options, bool showProgress) {
    LinkListFile file;
    std::vector<LinkRecord> entries;
    if (!LoadListForCommand(file, options.list, MissingList::IsAnError, entries, err))
        return kExitUsage;
    CLinkManager manager;
    bool allOk = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LinkRecord& entry = entries[i];
        if (showProgress)
            err << "[" << i + 1 << "/" << entries.size() << "] " << ToUtf8(entry.siteUrl) << '\n'
                << std::flush;
        manager.CheckLink(entry);
        entry.lastCheck = NowSeconds();
        allOk = allOk && entry.status == LinkStatus::Ok;
    }
    PrintList(out, options.format, entries);
    return allOk ? kExitOk : kExitNotOk;
}

} // namespace

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int RunCheckCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    bool showProgress) {
    CLI::App app{"Checks that web pages still link to your site: the page given with --site, "
                 "or else every entry of your list once, in list order. With --import or "
                 "--export it moves entries into or out of the list as CSV instead.",
                 "veltrane-check"};
    app.set_version_flag("--version", std::string("veltrane-check ") + VELTRANE_VERSION);
    app.footer(kHelpFooter);
    Options options;
    app.add_option("--site", options.site, "Address of the page to download and search");
    app.add_option("--link", options.link, "Address the page should link to")->needs("--site");
    app.get_option("--site")->needs("--link");
    app.add_option("--list", options.list, "List file to use instead of your own")
        ->excludes("--site");
    app.add_option("--format", options.format, "Output format (csv only for a list)")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    app.add_option("--import", options.importFile,
                   "Add the rows of the CSV file FILE (- for standard input) to the list")
        ->type_name("FILE")
        ->excludes("--site")
        ->excludes("--format");
    app.add_flag("--export", options.exportList, "Print the list as CSV, without checking it")
        ->excludes("--site")
        ->excludes("--format")
        ->excludes("--import");
    app.add_flag("--dry-run", options.dryRun,
                 "With --import: show what would be added and skipped, write nothing")
        ->needs("--import");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? kExitOk : kExitUsage;
    }
    if (options.site.empty() && app.count("--site") > 0) {
        err << "veltrane-check: --site needs an address\n";
        return kExitUsage;
    }
    if (app.count("--import") > 0)
        return RunImport(options.importFile, options.list, options.dryRun, out, err);
    if (options.exportList)
        return RunExport(options.list, out, err);
    if (options.site.empty())
        return CheckList(out, err, options, showProgress);
    if (options.format == "csv") {
        err << "veltrane-check: --format csv applies to a whole list\n";
        return kExitUsage;
    }
    return CheckOne(out, options);
}

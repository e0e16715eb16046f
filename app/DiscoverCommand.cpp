#include "app/DiscoverCommand.h"

#include "app/CommandMessage.h"
#include "app/EntryOutput.h"
#include "app/ExitStatus.h"
#include "app/ImportCommand.h"
#include "app/ListForCommand.h"
#include "app/ListPrinter.h"
#include "core/Csv.h"
#include "core/EntryText.h"
#include "core/ImportPlan.h"
#include "core/TextConversion.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <string_view>

namespace {

std::string NameOf(const std::string& log) {
    return log == "-" ? "standard input" : log;
}

bool Linked(LinkStatus status) {
    return status == LinkStatus::Ok || status == LinkStatus::NoFollow;
}

std::string AnchorText(const LinkRecord& entry) {
    return entry.evidence && entry.evidence->anchor ? entry.evidence->anchor->text : std::string();
}

const TextRow kDiscoverHeader = {"#",         "Page",   "Visits", "First seen",
                                 "Last seen", "Status", "Anchor"};

TextRow CellsOf(std::size_t number, const DiscoveredPage& page) {
    return {std::to_string(number),
            ToUtf8(page.entry.siteUrl),
            std::to_string(page.seen.visits),
            CheckTimeText(page.seen.firstSeen),
            CheckTimeText(page.seen.lastSeen),
            StatusText(page.entry.status),
            AnchorText(page.entry)};
}

} // namespace

std::optional<LogReading> ReadReferringPages(const std::vector<std::string>& logs,
                                             const CReferrerFilter& filter, std::ostream& err) {
    LogTrouble unreadable;
    std::optional<LogReading> reading = ScanReferringPages(
        logs, filter,
        [&err](const LogTrouble& trouble) {
            CommandMessage(err) << NameOf(trouble.log) << ": " << trouble.reason
                                << "; read up to there\n";
        },
        unreadable);
    if (!reading)
        CommandMessage(err) << "cannot read " << NameOf(unreadable.log) << ": " << unreadable.reason
                            << '\n';
    return reading;
}

std::size_t DropReferrerSpam(std::vector<DiscoveredPage>& pages) {
    return std::erase_if(pages, [](const DiscoveredPage& page) {
        return page.seen.visits == 1 && !Linked(page.entry.status);
    });
}

void PrintDiscovered(std::ostream& out, OutputFormat format,
                     const std::vector<DiscoveredPage>& pages) {
    if (IsJson(format)) {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const DiscoveredPage& page = pages[i];
            nlohmann::json object = {{"number", i + 1}};
            object.update(JsonOf(page.entry));
            object.update({{"visits", page.seen.visits},
                           {"firstSeen", page.seen.firstSeen},
                           {"lastSeen", page.seen.lastSeen},
                           {"anchorText", ValidUtf8(AnchorText(page.entry))}});
            if (format == OutputFormat::Jsonl)
                out << JsonText(object) << '\n';
            else
                array.push_back(std::move(object));
        }
        if (format == OutputFormat::Json)
            out << JsonText(array) << '\n';
        return;
    }
    std::vector<TextRow> rows = {kDiscoverHeader};
    if (format == OutputFormat::Csv)
        rows.front().insert(rows.front().end(), {"HTTP", "Evidence"});
    for (std::size_t i = 0; i < pages.size(); ++i) {
        rows.push_back(CellsOf(i + 1, pages[i]));
        if (format == OutputFormat::Csv) {
            const LinkRecord& entry = pages[i].entry;
            rows.back().push_back(entry.evidence ? std::to_string(entry.evidence->httpStatus) : "");
            rows.back().push_back(EvidenceCell(entry));
        }
    }
    PrintRows(out, format, rows);
}

int AddDiscovered(const std::vector<DiscoveredPage>& pages, const std::string& link,
                  const std::string& listPath, std::ostream& out, std::ostream& err) {
    std::vector<std::string> linked;
    for (const DiscoveredPage& page : pages)
        if (Linked(page.entry.status))
            linked.push_back(ToUtf8(page.entry.siteUrl));
    LinkListFile file;
    std::vector<ListEntry> entries;
    if (!LoadListForCommand(file, listPath, MissingList::IsEmpty, entries, err))
        return kExitUsage;
    ImportPlan plan = PlanPages(linked, link, entries);
    if (!plan.errors.empty())
        return ReportImportErrors(plan.errors, "found page", err);
    return SaveImportPlan(file, std::move(entries), std::move(plan), false, out, err);
}

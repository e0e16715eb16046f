#include "HistoryOutput.h"

#include "EntryOutput.h"
#include "EntryText.h"
#include "ListPrinter.h"

#include <ostream>

namespace {

nlohmann::json JsonOf(const std::optional<RecordedCheck>& previous) {
    if (!previous)
        return nullptr;
    return {{"status", StatusText(previous->status)},
            {"code", static_cast<int>(previous->status)},
            {"checked", previous->time}};
}

nlohmann::json JsonOf(const VerdictChange& change) {
    nlohmann::json object = ::JsonOf(change.entry);
    object["previous"] = JsonOf(change.previous);
    return object;
}

TextRow CellsOf(const VerdictChange& change) {
    TextRow cells = ::CellsOf(change.number, change.entry);
    cells.push_back(change.previous ? StatusText(change.previous->status) : "");
    cells.push_back(change.previous ? CheckTimeText(change.previous->time) : "");
    return cells;
}

nlohmann::json JsonOf(const RecordedCheck& check) {
    return {{"site", check.site},
            {"link", check.link},
            {"status", StatusText(check.status)},
            {"code", static_cast<int>(check.status)},
            {"checked", check.time},
            {"http", check.httpStatus},
            {"transfer", check.transferEnd},
            {"evidence", check.evidence},
            {"rendered", check.rendered},
            {"renderError", check.renderError}};
}

TextRow CellsOf(const RecordedCheck& check) {
    return {CheckTimeText(check.time),
            check.site,
            check.link,
            StatusText(check.status),
            check.httpStatus == 0 ? "" : std::to_string(check.httpStatus),
            check.transferEnd,
            check.evidence};
}

std::vector<TextRow> RowsOf(const TextRow& header, const auto& items) {
    std::vector<TextRow> rows = {header};
    for (const auto& item : items)
        rows.push_back(CellsOf(item));
    return rows;
}

} // namespace

void PrintChanges(std::ostream& out, const std::string& format,
                  const std::vector<VerdictChange>& changes) {
    if (changes.empty())
        return;
    if (format != "json") {
        TextRow header = kListHeader;
        header.insert(header.end(), {"Before", "Recorded"});
        PrintRows(out, format, RowsOf(header, changes));
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const VerdictChange& change : changes) {
        nlohmann::json object = {{"number", change.number}};
        object.update(JsonOf(change));
        list.push_back(std::move(object));
    }
    out << list.dump() << '\n';
}

void PrintSingleChange(std::ostream& out, const std::string& format, const VerdictChange& change) {
    if (format == "json") {
        out << JsonOf(change).dump() << '\n';
        return;
    }
    out << StatusText(change.entry.status);
    if (change.previous)
        out << " (before: " << StatusText(change.previous->status) << ", recorded "
            << CheckTimeText(change.previous->time) << ")\n";
    else
        out << " (first check)\n";
}

void PrintHistory(std::ostream& out, const std::string& format,
                  const std::vector<RecordedCheck>& checks) {
    if (format != "json") {
        PrintRows(
            out, format,
            RowsOf({"Checked", "Site", "Link", "Status", "HTTP", "Transfer", "Evidence"}, checks));
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const RecordedCheck& check : checks)
        list.push_back(JsonOf(check));
    out << list.dump() << '\n';
}

int ShowHistory(std::ostream& out, std::ostream& err, const std::string& format,
                const std::string& site) {
    const std::unique_ptr<CVerdictHistory> history = OpenUserHistory();
    const std::vector<RecordedCheck> checks =
        history->Checks(site.empty() ? std::nullopt : std::optional(site));
    // An empty answer would say that nothing was ever checked.
    if (history->LastFailed()) {
        err << "veltrane-check: cannot read the history: " << history->Problem() << '\n';
        return 2;
    }
    PrintHistory(out, format, checks);
    WarnAboutHistory(err, *history);
    return 0;
}

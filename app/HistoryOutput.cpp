#include "app/HistoryOutput.h"

#include "app/CommandMessage.h"
#include "app/EntryOutput.h"
#include "app/ListPrinter.h"
#include "core/EntryText.h"
#include "core/EvidenceText.h"
#include "core/TextConversion.h"

#include <ostream>

namespace {

nlohmann::json JsonOf(const std::optional<RecordedCheck>& previous) {
    if (!previous)
        return nullptr;
    return {{"status", StatusText(previous->status)},
            {"code", static_cast<int>(previous->status)},
            {"checked", previous->time},
            {"anchor", AnchorJson(previous->anchor)}};
}

nlohmann::json JsonOf(const VerdictChange& change) {
    nlohmann::json object = ::JsonOf(change.entry);
    object["previous"] = JsonOf(change.previous);
    object["anchorChanged"] = change.anchorChanged;
    return object;
}

TextRow CellsOf(const VerdictChange& change) {
    TextRow cells = ::CellsOf(change.number, change.entry);
    cells.push_back(change.previous ? StatusText(change.previous->status) : "");
    cells.push_back(change.previous ? CheckTimeText(change.previous->time) : "");
    return cells;
}

nlohmann::json JsonOf(const RecordedCheck& check) {
    return {{"site", ValidUtf8(check.site)},
            {"link", ValidUtf8(check.link)},
            {"status", StatusText(check.status)},
            {"code", static_cast<int>(check.status)},
            {"checked", check.time},
            {"http", check.httpStatus},
            {"transfer", ValidUtf8(check.transferEnd)},
            {"evidence", ValidUtf8(check.evidence)},
            {"rendered", check.rendered},
            {"renderError", ValidUtf8(check.renderError)},
            {"anchor", AnchorJson(check.anchor)}};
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

// The array of a list's changes, or in JSON lines one object per line.
void PrintJsonChanges(std::ostream& out, OutputFormat format,
                      const std::vector<VerdictChange>& changes) {
    nlohmann::json list = nlohmann::json::array();
    for (const VerdictChange& change : changes) {
        nlohmann::json object = ChangeJson(change);
        if (format == OutputFormat::Jsonl)
            out << JsonText(object) << '\n';
        else
            list.push_back(std::move(object));
    }
    if (format == OutputFormat::Json)
        out << JsonText(list) << '\n';
}

// The evidence of the change's check; for a change of its anchor alone,
// the anchor before under it.
void PrintEvidenceLines(std::ostream& out, const VerdictChange& change) {
    if (change.entry.evidence)
        out << "  " << EvidenceCell(change.entry) << '\n';
    if (change.anchorChanged && change.previous && change.previous->anchor)
        out << "  before: anchor " << change.previous->anchor->index + 1 << ' '
            << AnchorWords(*change.previous->anchor) << '\n';
}

std::vector<TextRow> RowsOf(const TextRow& header, const auto& items) {
    std::vector<TextRow> rows = {header};
    for (const auto& item : items)
        rows.push_back(CellsOf(item));
    return rows;
}

} // namespace

nlohmann::json ChangeJson(const VerdictChange& change) {
    nlohmann::json object = {{"number", change.number}};
    object.update(JsonOf(change));
    return object;
}

void PrintChanges(std::ostream& out, OutputFormat format, bool explain,
                  const std::vector<VerdictChange>& changes) {
    if (IsJson(format)) {
        PrintJsonChanges(out, format, changes);
        return;
    }
    if (changes.empty())
        return;
    TextRow header = kListHeader;
    header.insert(header.end(), {"Before", "Recorded"});
    const std::vector<TextRow> rows = RowsOf(header, changes);
    if (format != OutputFormat::Text || !explain) {
        PrintRows(out, format, rows);
        return;
    }
    const std::vector<std::size_t> widths = ColumnWidths(rows);
    out << AlignedLine(rows[0], widths) << '\n';
    for (std::size_t i = 0; i < changes.size(); ++i) {
        out << AlignedLine(rows[i + 1], widths) << '\n';
        PrintEvidenceLines(out, changes[i]);
    }
}

void PrintSingleChange(std::ostream& out, OutputFormat format, bool explain,
                       const VerdictChange& change) {
    if (IsJson(format)) {
        out << JsonText(JsonOf(change)) << '\n';
        return;
    }
    out << StatusText(change.entry.status);
    if (change.previous)
        out << " (before: " << StatusText(change.previous->status) << ", recorded "
            << CheckTimeText(change.previous->time) << ")\n";
    else
        out << " (first check)\n";
    if (explain)
        PrintEvidenceLines(out, change);
}

void PrintHistory(std::ostream& out, OutputFormat format,
                  const std::vector<RecordedCheck>& checks) {
    if (format == OutputFormat::Jsonl) {
        for (const RecordedCheck& check : checks)
            out << JsonText(JsonOf(check)) << '\n';
        return;
    }
    if (format != OutputFormat::Json) {
        PrintRows(
            out, format,
            RowsOf({"Checked", "Site", "Link", "Status", "HTTP", "Transfer", "Evidence"}, checks));
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const RecordedCheck& check : checks)
        list.push_back(JsonOf(check));
    out << JsonText(list) << '\n';
}

int ShowHistory(std::ostream& out, std::ostream& err, OutputFormat format,
                const std::string& site) {
    const std::unique_ptr<CVerdictHistory> history = OpenUserHistory();
    const Result<std::vector<RecordedCheck>> checks =
        history->Checks(site.empty() ? std::nullopt : std::optional(site));
    // An empty answer would say that nothing was ever checked.
    if (!checks) {
        CommandMessage(err) << "cannot read the history: "
                            << HistoryProblem(*history, checks.Reason()) << '\n';
        return 2;
    }
    PrintHistory(out, format, *checks);
    WarnAboutHistory(err, *history);
    return 0;
}

#include "app/ListPrinter.h"

#include "app/EntryOutput.h"
#include "core/Csv.h"
#include "core/EntryText.h"
#include "core/EvidenceText.h"
#include "core/Indexability.h"
#include "core/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

namespace {

// CSV is read by programs, so it carries the evidence in two more columns.
TextRow CsvHeader() {
    TextRow header = kListHeader;
    header.insert(header.end(), {"HTTP", "Evidence"});
    return header;
}

// The verdicts a check can give; the status column is as wide as the longest.
constexpr LinkStatus kVerdicts[] = {LinkStatus::Ok, LinkStatus::NotFound, LinkStatus::NoFollow,
                                    LinkStatus::HttpError, LinkStatus::ServerError};

nlohmann::json JsonOf(const std::optional<NearMiss>& nearMiss) {
    if (!nearMiss)
        return nullptr;
    return {{"href", ValidUtf8(nearMiss->href)}, {"reason", ValidUtf8(nearMiss->reason)}};
}

nlohmann::json JsonOf(const std::vector<Redirect>& redirects) {
    nlohmann::json list = nlohmann::json::array();
    for (const Redirect& redirect : redirects)
        list.push_back({{"status", redirect.status}, {"location", ValidUtf8(redirect.location)}});
    return list;
}

nlohmann::json JsonOf(Block blocked) {
    if (blocked == Block::None)
        return nullptr;
    return BlockKeyword(blocked);
}

nlohmann::json JsonOf(const std::optional<std::int64_t>& seconds) {
    return seconds ? nlohmann::json(*seconds) : nlohmann::json(nullptr);
}

nlohmann::json JsonOf(const std::optional<CheckEvidence>& evidence) {
    if (!evidence)
        return nullptr;
    // Milliseconds are as fine as a person or a script needs.
    const double seconds = std::round(evidence->seconds * 1000) / 1000;
    return {{"httpStatus", evidence->httpStatus},
            {"transfer", TransferKeyword(evidence->transfer)},
            {"error", ValidUtf8(evidence->error)},
            {"bytes", evidence->bytes},
            {"seconds", seconds},
            {"anchor", AnchorJson(evidence->anchor)},
            {"robotsNofollow", evidence->robotsNofollow},
            // Keywords of the program's own ("sponsored", "ugc"), not the page's text.
            {"relSignals", evidence->relSignals},
            {"nearMiss", JsonOf(evidence->nearMiss)},
            {"redirects", JsonOf(evidence->redirects)},
            {"finalUrl", ValidUtf8(evidence->finalUrl)},
            {"blocked", JsonOf(evidence->blocked)},
            {"retryAfter", JsonOf(evidence->retryAfter)},
            {"fetches", evidence->fetches},
            {"rendered", evidence->rendered},
            {"renderError", ValidUtf8(evidence->renderError)},
            {"noindex", evidence->noindex},
            {"canonical",
             evidence->canonical ? nlohmann::json(ValidUtf8(*evidence->canonical)) : nullptr},
            {"robotsTxt", RobotsTxtKeyword(evidence->robotsTxt)},
            {"parse", ParseKeyword(evidence->parse)}};
}

std::vector<std::size_t> ColumnWidths(const std::vector<LinkRecord>& entries) {
    std::vector<std::size_t> widths;
    for (const std::string& title : kListHeader)
        widths.push_back(DisplayWidth(title));
    widths[0] = std::max(widths[0], std::to_string(entries.size()).size());
    for (const LinkRecord& entry : entries) {
        widths[1] = std::max(widths[1], DisplayWidth(TableCell(ToUtf8(entry.siteUrl))));
        widths[2] = std::max(widths[2], DisplayWidth(TableCell(ToUtf8(entry.linkUrl))));
    }
    for (const LinkStatus status : kVerdicts)
        widths[3] = std::max(widths[3], DisplayWidth(StatusText(status)));
    return widths;
}

} // namespace

nlohmann::json AnchorJson(const std::optional<DecidingAnchor>& anchor) {
    if (!anchor)
        return nullptr;
    // index counts from 0, as programs count; number from 1, as the
    // evidence in words says "anchor N".
    nlohmann::json json = {{"href", ValidUtf8(anchor->href)},
                           {"rel", ValidUtf8(anchor->rel)},
                           {"text", ValidUtf8(anchor->text)},
                           {"index", anchor->index},
                           {"number", anchor->index + 1}};
    // Only there when the page names the host without the link's "www.".
    if (anchor->withoutWww)
        json["withoutWww"] = true;
    return json;
}

nlohmann::json JsonOf(const LinkRecord& entry) {
    return {{"site", ToUtf8(entry.siteUrl)},      {"link", ToUtf8(entry.linkUrl)},
            {"status", StatusText(entry.status)}, {"code", static_cast<int>(entry.status)},
            {"checked", entry.lastCheck},         {"evidence", JsonOf(entry.evidence)}};
}

std::string JsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string EvidenceCell(const LinkRecord& entry) {
    return entry.evidence ? EvidenceText(*entry.evidence, ToUtf8(entry.linkUrl)) : std::string();
}

CListPrinter::CListPrinter(std::ostream& out, std::ostream* progress, OutputFormat format,
                           bool explain, const std::vector<LinkRecord>& entries)
    : m_out(out), m_progress(progress), m_format(format), m_explain(explain),
      m_total(entries.size()), m_widths(ColumnWidths(entries)) {}

void CListPrinter::Begin() {
    if (m_format == OutputFormat::Json)
        m_out << '[' << std::flush;
    else if (m_format == OutputFormat::Csv)
        m_out << ShownCsvLine(CsvHeader()) << std::flush;
    else if (m_format == OutputFormat::Text)
        PrintRow(kListHeader);
}

void CListPrinter::End() {
    if (m_format == OutputFormat::Json)
        m_out << "]\n" << std::flush;
}

void CListPrinter::EntryFinished(std::size_t, const LinkRecord& entry, std::size_t finished) {
    if (m_progress)
        *m_progress << '[' << finished << '/' << m_total << "] " << TableCell(ToUtf8(entry.siteUrl))
                    << '\n'
                    << std::flush;
}

void CListPrinter::EntryReady(std::size_t index, const LinkRecord& entry) {
    m_allOk = m_allOk && entry.status == LinkStatus::Ok;
    if (IsJson(m_format)) {
        nlohmann::json object = {{"number", index + 1}};
        object.update(JsonOf(entry));
        if (m_format == OutputFormat::Jsonl)
            m_out << JsonText(object) << '\n' << std::flush;
        else
            m_out << (m_printed++ > 0 ? "," : "") << JsonText(object) << std::flush;
        return;
    }
    Row row = {std::to_string(index + 1), ToUtf8(entry.siteUrl), ToUtf8(entry.linkUrl),
               StatusText(entry.status), CheckTimeText(entry.lastCheck)};
    if (m_format == OutputFormat::Csv) {
        row.push_back(entry.evidence ? std::to_string(entry.evidence->httpStatus) : "");
        row.push_back(EvidenceCell(entry));
    }
    PrintRow(row);
    if (m_format == OutputFormat::Text && m_explain && entry.evidence)
        m_out << "  " << EvidenceCell(entry) << '\n' << std::flush;
}

void CListPrinter::PrintRow(const Row& row) {
    if (m_format == OutputFormat::Csv) {
        m_out << ShownCsvLine(row) << std::flush;
        return;
    }
    m_out << AlignedLine(row, m_widths) << '\n' << std::flush;
}

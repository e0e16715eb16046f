#include "app/ChangeNews.h"

#include "app/HistoryOutput.h"
#include "core/EntryText.h"
#include "core/TextConversion.h"

const char kLostTitle[] = "Link lost";

namespace {

std::string ChatText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::string LostText(const VerdictChange& change) {
    return ToUtf8(change.entry.siteUrl) + " no longer links to " + ToUtf8(change.entry.linkUrl) +
           ". It shows: " + StatusText(change.entry.status);
}

std::string ChangeSummary(const VerdictChange& change) {
    if (change.Lost())
        return "Lost: " + LostText(change);
    std::string line = ToUtf8(change.entry.siteUrl) + " (link " + ToUtf8(change.entry.linkUrl) +
                       "): " + StatusText(change.entry.status);
    if (change.anchorChanged)
        return line + ", from another anchor than before";
    if (change.previous)
        return line + ", before: " + StatusText(change.previous->status);
    return line + ", first check";
}

nlohmann::json WebhookDocument(std::int64_t runTime, const std::vector<VerdictChange>& changes) {
    nlohmann::json list = nlohmann::json::array();
    std::string text;
    for (const VerdictChange& change : changes) {
        list.push_back(ChangeJson(change));
        text += (text.empty() ? "" : "\n") + ChatText(ChangeSummary(change));
    }
    return {{"time", runTime}, {"changes", std::move(list)}, {"text", text}};
}

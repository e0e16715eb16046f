#include "engine/RenderJudgement.h"

#include "core/AsciiCase.h"
#include "core/TextConversion.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace {

// A script element opens with "<script" followed by a blank, '>' or '/'.
bool HasScript(const std::string& body) {
    constexpr std::string_view tag = "<script";
    auto it = body.begin();
    while (true) {
        it = std::search(it, body.end(), tag.begin(), tag.end(),
                         [](char a, char b) { return LowerAscii(a) == b; });
        if (it == body.end())
            return false;
        it += static_cast<std::ptrdiff_t>(tag.size());
        if (it == body.end())
            return false;
        const char next = *it;
        if (next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next)))
            return true;
    }
}

// The address the browser is given: the one the download fetched, with the
// scheme the fetcher would guess for an address written without one.
std::string BrowserAddress(const std::wstring& siteUrl) {
    std::string address = ToUtf8(siteUrl);
    CURLU* url = curl_url();
    char* full = nullptr;
    if (url &&
        curl_url_set(url, CURLUPART_URL, address.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) ==
            CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        address = full;
        curl_free(full);
    }
    curl_url_cleanup(url);
    return address;
}

} // namespace

bool WantsRender(RenderMode mode, const FetchResult& page, const PageJudgement& raw) {
    if (mode == RenderMode::Never || page.httpCode == 0 || page.ending == TransferEnding::Aborted ||
        page.ending == TransferEnding::RefusedScheme)
        return false;
    if (mode == RenderMode::Always)
        return true;
    return raw.status == LinkStatus::NotFound && HasScript(page.body);
}

std::optional<PageJudgement> JudgeRendered(CPageRenderer& renderer, const std::wstring& siteUrl,
                                           PageJudgement raw, std::wstring_view linkUrl) {
    // After redirects the browser goes straight to the page that was judged.
    const std::string& finalUrl = raw.evidence.finalUrl;
    RenderResult render = renderer.Render(finalUrl.empty() ? BrowserAddress(siteUrl) : finalUrl);
    if (render.ending == RenderResult::Ending::Aborted)
        return std::nullopt;
    if (render.ending == RenderResult::Ending::Failed) {
        raw.evidence.renderError = render.error;
        return raw;
    }
    FetchResult document;
    document.body = std::move(render.document);
    document.httpCode = raw.evidence.httpStatus;
    document.ending = TransferEnding::Complete;
    PageJudgement rendered = JudgePage(document, linkUrl);
    // What the downloads saw stands; the render only rereads the anchors.
    CheckEvidence evidence = std::move(raw.evidence);
    evidence.anchor = std::move(rendered.evidence.anchor);
    evidence.nearMiss = std::move(rendered.evidence.nearMiss);
    evidence.relSignals = std::move(rendered.evidence.relSignals);
    // A nofollow in the headers or the raw page still applies.
    evidence.robotsNofollow = evidence.robotsNofollow || rendered.evidence.robotsNofollow;
    evidence.rendered = true;
    rendered.evidence = std::move(evidence);
    return rendered;
}

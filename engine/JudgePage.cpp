#include "JudgePage.h"

#include "ExtractAnchors.h"
#include "TextConversion.h"
#include "Verdict.h"

LinkStatus JudgePage(const FetchResult& page, std::wstring_view linkUrl) {
    // No server answered: that says nothing about the link.
    if (page.httpCode == 0)
        return LinkStatus::ServerError;
    // The page ends at its first zero byte, as a C string would.
    const std::string_view text(page.body.c_str());
    const LinkStatus verdict = JudgeAnchors(ExtractAnchors(text), ToLocalNarrow(linkUrl));
    // An error page that still carries the link keeps its verdict; without
    // it, the error is the news, not the missing link.
    if (page.httpCode >= 400 && verdict == LinkStatus::NotFound)
        return LinkStatus::HttpError;
    return verdict;
}

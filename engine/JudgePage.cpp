#include "JudgePage.h"

#include "ExtractAnchors.h"
#include "TextConversion.h"
#include "Verdict.h"

LinkStatus JudgePage(const FetchResult& page, std::wstring_view linkUrl) {
    // The page ends at its first zero byte, as a C string would.
    const std::string_view text(page.body.c_str());
    return JudgeAnchors(ExtractAnchors(text), ToLocalNarrow(linkUrl));
}

#pragma once

#include "LinkStatus.h"
#include "PageFetcher.h"

#include <string_view>

// The verdict a downloaded page gives for a link address: "Server Error"
// when no server answered, "HTTP Error" for an error page without the link,
// otherwise the matching rule's verdict. The window's worker
// and the list checker both judge through this one function, so a page gets
// the same verdict whichever of them downloaded it.
LinkStatus JudgePage(const FetchResult& page, std::wstring_view linkUrl);

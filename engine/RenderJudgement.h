#pragma once

#include "engine/JudgePage.h"
#include "engine/PageFetcher.h"
#include "engine/PageRenderer.h"
#include "engine/RenderSettings.h"

#include <optional>
#include <string>
#include <string_view>

// Whether mode asks for the downloaded page to be rendered, given the
// verdict of its raw bytes. Only a page whose server answered is rendered;
// under auto, only one that reads Not Found and has a script element.
bool WantsRender(RenderMode mode, const FetchResult& page, const PageJudgement& raw);

// Renders the page at siteUrl and judges its rendered document by the same
// anchor extraction and rule as the raw bytes, keeping what the download
// saw (status, size, time) in the evidence with rendered set. When the
// render fails, the raw judgement stands with renderError saying why.
// Nothing when the render was aborted: like an aborted download, it says
// nothing about the page.
std::optional<PageJudgement> JudgeRendered(CPageRenderer& renderer, const std::wstring& siteUrl,
                                           PageJudgement raw, std::wstring_view linkUrl);

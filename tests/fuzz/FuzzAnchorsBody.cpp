#include "tests/fuzz/FuzzAnchorsBody.h"

#include "core/Verdict.h"
#include "engine/ExtractAnchors.h"
#include "tests/fuzz/FuzzRequire.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How many anchors of one page are also tried as the link address; enough
// to reach the interesting ones without making every input quadratic.
constexpr std::size_t kNeedlesPerPage = 16;

// Tighter than a check's bounds, so that a page the parser would work on
// for long ends within libFuzzer's per-input time limit and is no finding;
// a page that gets past the bounds is one.
constexpr ParseLimits kFuzzLimits{.time = std::chrono::milliseconds(1000)};

} // namespace

void FuzzAnchors(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::vector<AnchorInfo> anchors = SummarizePage(page, kMaxNesting, kFuzzLimits).anchors;
    JudgeAnchors(anchors, "mysite.example");
    JudgeAnchors(anchors, "");
    const std::size_t tried = std::min(anchors.size(), kNeedlesPerPage);
    for (std::size_t i = 0; i < tried; ++i) {
        const AnchorInfo& anchor = anchors[i];
        const LinkStatus status = JudgeAnchors(anchors, anchor.href);
        // An anchor whose href is exactly the address, without nofollow,
        // finds it whatever else the page holds.
        if (anchor.rel.find("nofollow") == std::string::npos)
            Require(status == LinkStatus::Ok, "an exact followed anchor gives OK");
    }
}

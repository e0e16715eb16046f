#include "storage/HistoryEvidence.h"

#include "core/EvidenceText.h"

namespace {

constexpr std::string_view kCutMark = "…";
// Below this the texts say too little to be worth cutting further.
constexpr std::size_t kShortestCut = 64;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void Cut(std::string& text, std::size_t limit) {
    if (text.size() > limit)
        text = CutText(text, limit);
}

// Cuts every text of the evidence, and the link it names, to limit bytes:
// only those longer than that change, the longest first as limit falls.
void CutTexts(CheckEvidence& evidence, std::string& link, std::size_t limit) {
    Cut(link, limit);
    Cut(evidence.error, limit);
    Cut(evidence.finalUrl, limit);
    Cut(evidence.renderError, limit);
    if (evidence.anchor) {
        Cut(evidence.anchor->href, limit);
        Cut(evidence.anchor->rel, limit);
        Cut(evidence.anchor->text, limit);
    }
    if (evidence.nearMiss) {
        Cut(evidence.nearMiss->href, limit);
        Cut(evidence.nearMiss->reason, limit);
    }
    if (evidence.canonical)
        Cut(*evidence.canonical, limit);
    for (std::string& signal : evidence.relSignals)
        Cut(signal, limit);
    for (Redirect& redirect : evidence.redirects)
        Cut(redirect.location, limit);
}

} // namespace

std::string CutText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit - kCutMark.size();
    // A UTF-8 character is at most four bytes: no more than three of them
    // follow the cut. Text that is not UTF-8 is cut where it falls.
    for (int back = 0; back < 3 && end > 0 && IsContinuationByte(text[end]); ++back)
        --end;
    if (IsContinuationByte(text[end]))
        end = limit - kCutMark.size();
    return std::string(text.substr(0, end)).append(kCutMark);
}

std::string KeptEvidenceText(const CheckEvidence& evidence, std::string_view link) {
    CheckEvidence kept = evidence;
    std::string keptLink(link);
    for (std::size_t limit = kLongestKeptText;; limit /= 2) {
        CutTexts(kept, keptLink, limit);
        std::string line = EvidenceText(kept, keptLink);
        if (line.size() <= kLongestKeptLine || limit <= kShortestCut)
            return CutText(line, kLongestKeptLine);
    }
}

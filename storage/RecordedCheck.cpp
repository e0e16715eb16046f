#include "storage/RecordedCheck.h"

#include "core/EvidenceText.h"
#include "core/Indexability.h"
#include "core/TextConversion.h"
#include "storage/HistoryEvidence.h"

RecordedCheck RecordOf(const LinkRecord& entry) {
    RecordedCheck check;
    check.site = ToUtf8(entry.siteUrl);
    check.link = ToUtf8(entry.linkUrl);
    check.time = entry.lastCheck;
    check.status = entry.status;
    if (entry.evidence) {
        check.httpStatus = static_cast<int>(entry.evidence->httpStatus); // three digits
        check.transferEnd = TransferKeyword(entry.evidence->transfer);
        check.evidence = KeptEvidenceText(*entry.evidence, check.link);
        check.rendered = entry.evidence->rendered;
        check.unindexed = !IsIndexable(*entry.evidence);
        check.renderError = CutText(entry.evidence->renderError, kLongestKeptText);
        if (const std::optional<DecidingAnchor>& anchor = entry.evidence->anchor)
            check.anchor = DecidingAnchor{CutText(anchor->href, kLongestKeptText),
                                          CutText(anchor->rel, kLongestKeptText), anchor->index,
                                          CutText(anchor->text, kLongestKeptText)};
    }
    return check;
}

#include "RecordedCheck.h"

#include "TextConversion.h"

RecordedCheck RecordOf(const LinkRecord& entry) {
    RecordedCheck check;
    check.site = ToUtf8(entry.siteUrl);
    check.link = ToUtf8(entry.linkUrl);
    check.time = entry.lastCheck;
    check.status = entry.status;
    return check;
}

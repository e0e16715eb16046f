#pragma once

#include "core/LinkRecord.h"
#include "core/LinkStatus.h"

#include <cstdint>
#include <string>
#include <utility>

// The entries tests build, named by the fields a test cares about:
//     TestEntry({.site = L"http://blog.example/", .status = LinkStatus::Ok})
// A field left out keeps the entry's own default, except the link, which is
// the address most tests look for.
struct EntryFields {
    std::int32_t id = LinkRecord{}.id;
    std::wstring site;
    std::wstring link = L"mysite.example";
    std::int32_t interval = LinkRecord{}.intervalHours;
    bool enabled = true;
    LinkStatus status = LinkStatus::Unchecked;
    std::int64_t lastCheck = 0;
};

inline LinkRecord TestEntry(EntryFields fields) {
    LinkRecord entry;
    entry.id = fields.id;
    entry.siteUrl = std::move(fields.site);
    entry.linkUrl = std::move(fields.link);
    entry.intervalHours = fields.interval;
    entry.enabled = fields.enabled;
    entry.status = fields.status;
    entry.lastCheck = fields.lastCheck;
    return entry;
}

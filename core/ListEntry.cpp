#include "core/ListEntry.h"

#include "core/TextConversion.h"

ListEntry FieldsOf(const LinkRecord& record) {
    return {ToUtf8(record.siteUrl), ToUtf8(record.linkUrl), record.intervalHours, record.enabled};
}

std::vector<ListEntry> FieldsOf(const std::vector<LinkRecord>& records) {
    std::vector<ListEntry> entries;
    entries.reserve(records.size());
    for (const LinkRecord& record : records)
        entries.push_back(FieldsOf(record));
    return entries;
}

LinkRecord RecordOf(const ListEntry& entry, std::int32_t id) {
    LinkRecord record;
    record.id = id;
    record.siteUrl = FromUtf8(entry.site);
    record.linkUrl = FromUtf8(entry.link);
    record.intervalHours = entry.intervalHours;
    record.enabled = entry.enabled;
    return record;
}

std::vector<LinkRecord> RecordsOf(const std::vector<ListEntry>& entries) {
    std::vector<LinkRecord> records;
    records.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        records.push_back(RecordOf(entries[i], static_cast<std::int32_t>(i + 1)));
    return records;
}

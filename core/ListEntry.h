#pragma once

#include "core/LinkRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// An entry as the list file holds it: the four fields the user typed, the
// addresses in UTF-8. An import or export passes a whole list through in
// this form, a fraction of the size of a LinkRecord (which has room for a
// check's evidence and holds the addresses as wide strings).
struct ListEntry {
    std::string site;
    std::string link;
    std::int32_t intervalHours = LinkRecord{}.intervalHours;
    bool enabled = LinkRecord{}.enabled;

    bool operator==(const ListEntry&) const = default;
};

ListEntry FieldsOf(const LinkRecord& record);
std::vector<ListEntry> FieldsOf(const std::vector<LinkRecord>& records);
// The entry with this id, never checked.
LinkRecord RecordOf(const ListEntry& entry, std::int32_t id);
// Ids counted from 1 in list order.
std::vector<LinkRecord> RecordsOf(const std::vector<ListEntry>& entries);

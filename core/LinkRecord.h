#pragma once

#include "core/CheckEvidence.h"
#include "core/LinkStatus.h"

#include <cstdint>
#include <optional>
#include <string>

// One monitored entry, copied in and out of the registry by value.
// A copy whose id is -1 stands for "no such entry".
struct LinkRecord {
    std::int32_t id = -1;
    std::wstring siteUrl;
    std::wstring linkUrl;
    std::int32_t intervalHours = 12;
    bool enabled = true;        // kept and shown, but the worker checks disabled entries too
    std::int64_t lastCheck = 0; // seconds since the epoch; 0 means never checked
    LinkStatus status = LinkStatus::Unchecked;
    // What the check behind status saw. Kept in memory only: an entry read
    // from the list file, or never checked, has none.
    std::optional<CheckEvidence> evidence;

    bool operator==(const LinkRecord&) const = default;
};

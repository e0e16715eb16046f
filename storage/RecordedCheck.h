#pragma once

#include "core/CheckEvidence.h"
#include "core/LinkRecord.h"
#include "core/LinkStatus.h"

#include <cstdint>
#include <optional>
#include <string>

// One finished check as the history keeps it. An entry is known by its site
// and link address together, so editing either address starts a new
// history.
struct RecordedCheck {
    std::string site; // UTF-8
    std::string link; // UTF-8
    std::int64_t time = 0;
    LinkStatus status = LinkStatus::Unchecked;
    int httpStatus = 0;      // 0 when not known
    std::string transferEnd; // how the download ended; empty when not known
    // What the check saw, in the words of the evidence line; empty when it
    // kept no evidence, and for checks recorded before it was kept.
    std::string evidence;
    bool rendered = false;   // the verdict came from the page a browser rendered
    std::string renderError; // why a wanted render did not happen, else empty
    // The anchor that decided an OK or No Follow verdict, its texts cut as
    // the evidence line's are; none for other verdicts, and for checks
    // recorded before it was kept.
    std::optional<DecidingAnchor> anchor;
    // Search engines were told not to index the page (see IsIndexable).
    bool unindexed = false;

    bool operator==(const RecordedCheck&) const = default;
};

// The record of an entry's check that has just finished: its addresses, the
// time and verdict the check stored in it, and what the transfer gave when
// the check kept its evidence, its texts cut as the history keeps them
// (KeptEvidenceText).
RecordedCheck RecordOf(const LinkRecord& entry);

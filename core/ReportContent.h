#pragma once

#include "core/LinkStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a report on a list holds, gathered from a run of checks and the
// history. All text is UTF-8 as it came from the list and the pages, not
// yet made safe for any output.

// How the totals and the chart count an entry: by its verdict and, for a
// verdict that says whether the page links, what its history makes of it.
enum class ReportGroup {
    Ok,
    NoFollow,    // No Follow, not a loss
    Lost,        // Not Found or No Follow since a check that lost the link
    NeverFound,  // Not Found whenever the page could be judged
    NotFound,    // Not Found after No Follow, so neither lost nor never found
    Unreachable, // the page could not be judged: HTTP Error, Server Error
    None,        // not checked
};

struct ReportEntry {
    std::string site;
    std::string link;
    LinkStatus status = LinkStatus::Unchecked;
    std::int64_t checked = 0;          // the time of the check, 0 when none
    std::optional<std::int64_t> since; // since when the verdict holds, when known
    std::string evidence;              // the evidence in words, empty when none
    ReportGroup group = ReportGroup::None;
};

// The entries in each group at the end of one day, by their latest check
// until then; entries without a check until then are not counted.
struct ReportDay {
    std::string date; // "2024-05-01"
    int ok = 0;
    int noFollow = 0;
    int lost = 0;
    int neverFound = 0;
    int notFound = 0;
    int unreachable = 0;
};

// A recorded check whose verdict differs from the entry's check before it,
// or whose deciding anchor does under the same verdict.
struct ReportChange {
    std::int64_t time = 0;
    std::string site;
    std::string link;
    LinkStatus before = LinkStatus::Unchecked;
    LinkStatus after = LinkStatus::Unchecked;
    // When only the anchor changed: it before and after, in the words of
    // the evidence (AnchorWords); else both empty.
    std::string anchorBefore;
    std::string anchorAfter;
    bool lost = false; // the check lost the link
};

struct ReportContent {
    std::string title;     // of the page; the default one when empty
    std::int64_t made = 0; // when the report was made
    std::int64_t periodStart = 0;
    int periodDays = 0;
    std::vector<ReportEntry> entries;  // in list order
    std::vector<ReportDay> days;       // oldest first
    std::vector<ReportChange> changes; // newest first
};

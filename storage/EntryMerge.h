#pragma once

#include "core/LinkRecord.h"

#include <vector>

// Entries are told apart by what the user typed: site, link, interval and
// the enabled flag. Ids and check results play no part; an edit is the
// removal of the old entry and the addition of the new one.

// The list that keeps both this program's changes (mine, against base, the
// list as it last read or wrote the file) and another writer's (theirs, the
// file now). Removals on either side are honoured and additions on either
// side kept; an entry both added is kept once. Entries come in theirs' order; an entry added here
// follows the entry it followed here. Kept entries are theirs' records, added ones mine.
std::vector<LinkRecord> MergeEntries(const std::vector<LinkRecord>& base,
                                     const std::vector<LinkRecord>& mine,
                                     const std::vector<LinkRecord>& theirs);

// The entries of a list read again, each carrying the id, verdict, evidence
// and check time of the current entry it matches (in order, among equal
// entries), or else of one with the same site and link whose interval or
// enabled flag changed; an entry that matches none gets id -1, unchecked.
std::vector<LinkRecord> KeepCheckResults(const std::vector<LinkRecord>& fresh,
                                         const std::vector<LinkRecord>& current);

// True when both lists hold the same entries in the same order.
bool SameEntries(const std::vector<LinkRecord>& a, const std::vector<LinkRecord>& b);

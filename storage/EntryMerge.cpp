#include "storage/EntryMerge.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace {

using EntryKey = std::tuple<std::wstring, std::wstring, std::int32_t, bool>;

EntryKey KeyOf(const LinkRecord& record) {
    return {record.siteUrl, record.linkUrl, record.intervalHours, record.enabled};
}

std::pair<std::wstring, std::wstring> AddressOf(const LinkRecord& record) {
    return {record.siteUrl, record.linkUrl};
}

std::map<EntryKey, int> CountKeys(const std::vector<LinkRecord>& records) {
    std::map<EntryKey, int> counts;
    for (const LinkRecord& record : records)
        ++counts[KeyOf(record)];
    return counts;
}

int CountOf(const std::map<EntryKey, int>& counts, const EntryKey& key) {
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

// Theirs without what mine removed; the index of each key's first kept copy.
std::vector<LinkRecord> KeptOfTheirs(const std::vector<LinkRecord>& theirs,
                                     const std::map<EntryKey, int>& baseCounts,
                                     const std::map<EntryKey, int>& mineCounts,
                                     std::map<EntryKey, std::size_t>& firstKept) {
    std::map<EntryKey, int> toRemove;
    for (const auto& [key, count] : baseCounts)
        if (count > CountOf(mineCounts, key))
            toRemove[key] = count - CountOf(mineCounts, key);
    std::vector<LinkRecord> kept;
    for (const LinkRecord& record : theirs) {
        const EntryKey key = KeyOf(record);
        if (int& left = toRemove[key]; left > 0) {
            --left;
            continue;
        }
        firstKept.emplace(key, kept.size());
        kept.push_back(record);
    }
    return kept;
}

} // namespace

std::vector<LinkRecord> MergeEntries(const std::vector<LinkRecord>& base,
                                     const std::vector<LinkRecord>& mine,
                                     const std::vector<LinkRecord>& theirs) {
    const std::map<EntryKey, int> baseCounts = CountKeys(base);
    const std::map<EntryKey, int> mineCounts = CountKeys(mine);
    const std::map<EntryKey, int> theirsCounts = CountKeys(theirs);
    std::map<EntryKey, std::size_t> firstKept;
    const std::vector<LinkRecord> kept = KeptOfTheirs(theirs, baseCounts, mineCounts, firstKept);

    // after[0] goes before the first kept entry, after[j + 1] behind kept[j].
    std::vector<std::vector<LinkRecord>> after(kept.size() + 1);
    std::map<EntryKey, int> seen;
    std::size_t slot = 0;
    for (const LinkRecord& record : mine) {
        const EntryKey key = KeyOf(record);
        // An entry both sides added is kept once.
        const int known = std::max(CountOf(baseCounts, key), CountOf(theirsCounts, key));
        if (++seen[key] > known) {
            after[slot].push_back(record);
        } else if (const auto it = firstKept.find(key); it != firstKept.end()) {
            slot = it->second + 1;
        }
    }
    std::vector<LinkRecord> merged(after[0]);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        merged.push_back(kept[j]);
        merged.insert(merged.end(), after[j + 1].begin(), after[j + 1].end());
    }
    return merged;
}

std::vector<LinkRecord> KeepCheckResults(const std::vector<LinkRecord>& fresh,
                                         const std::vector<LinkRecord>& current) {
    std::vector<LinkRecord> result;
    result.reserve(fresh.size());
    for (LinkRecord record : fresh) {
        record.id = -1;
        record.lastCheck = 0;
        record.status = LinkStatus::Unchecked;
        record.evidence.reset();
        result.push_back(std::move(record));
    }
    std::vector<bool> taken(current.size(), false);
    const auto carry = [&](const auto& keyOf) {
        std::multimap<decltype(keyOf(current.front())), std::size_t> pending;
        for (std::size_t i = 0; i < current.size(); ++i)
            if (!taken[i])
                pending.emplace(keyOf(current[i]), i);
        for (LinkRecord& record : result) {
            if (record.id != -1)
                continue;
            const auto it = pending.find(keyOf(record));
            if (it == pending.end())
                continue;
            const LinkRecord& match = current[it->second];
            record.id = match.id;
            record.lastCheck = match.lastCheck;
            record.status = match.status;
            record.evidence = match.evidence;
            taken[it->second] = true;
            pending.erase(it);
        }
    };
    if (current.empty())
        return result;
    carry(KeyOf);
    // Then an entry whose interval or enabled flag changed: its check was
    // about the same page and link.
    carry(AddressOf);
    return result;
}

bool SameEntries(const std::vector<LinkRecord>& a, const std::vector<LinkRecord>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (KeyOf(a[i]) != KeyOf(b[i]))
            return false;
    return true;
}

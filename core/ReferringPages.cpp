#include "core/ReferringPages.h"

#include <algorithm>

void CReferringPages::Add(std::string_view address, std::int64_t time) {
    auto found = m_pages.find(address);
    if (found == m_pages.end()) {
        m_pages.emplace(std::string(address), Seen{1, time, time});
        return;
    }
    Seen& seen = found->second;
    ++seen.visits;
    seen.first = std::min(seen.first, time);
    seen.last = std::max(seen.last, time);
}

std::vector<ReferringPage> CReferringPages::Pages() const {
    std::vector<ReferringPage> pages;
    pages.reserve(m_pages.size());
    for (const auto& [address, seen] : m_pages)
        pages.push_back({address, seen.visits, seen.first, seen.last});
    std::ranges::sort(pages, [](const ReferringPage& a, const ReferringPage& b) {
        return a.visits != b.visits ? a.visits > b.visits : a.address < b.address;
    });
    return pages;
}

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A page that sent visitors to the site, as the access logs tell of it.
struct ReferringPage {
    std::string address; // the Referer as sent
    std::uint64_t visits = 0;
    std::int64_t firstSeen = 0; // the log's times, seconds since 1970 UTC
    std::int64_t lastSeen = 0;

    bool operator==(const ReferringPage&) const = default;
};

// Counts the requests each referring page sent, with the first and last
// time seen. Times are compared rather than taken in the order given, so
// rotated logs read in any order give the same pages. Memory grows with the
// pages, not with the requests.
class CReferringPages {
public:
    void Add(std::string_view address, std::int64_t time);
    // Most visits first; among equals, by address.
    std::vector<ReferringPage> Pages() const;
    std::size_t size() const { return m_pages.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    struct Seen {
        std::uint64_t visits = 0;
        std::int64_t first = 0;
        std::int64_t last = 0;
    };
    std::unordered_map<std::string, Seen, Hash, std::equal_to<>> m_pages;
};

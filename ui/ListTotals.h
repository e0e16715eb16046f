#pragma once

#include "core/LinkStatus.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// How many entries of the list show each verdict, for the status bar:
// "412 OK · 23 No Follow · 9 Not Found · 4 errors · 2 lost". HTTP and server
// errors count together as errors; lost counts entries whose last check in
// this run lost the link, whatever it found instead.
struct ListTotals {
    std::size_t ok = 0;
    std::size_t noFollow = 0;
    std::size_t notFound = 0;
    std::size_t errors = 0;
    std::size_t unchecked = 0;
    std::size_t lost = 0;
    // The time of the earliest of those losses, when it is known.
    std::optional<std::int64_t> lostSince;

    void Count(LinkStatus status);

    // The counts that are not zero, in the order above; empty for an empty
    // list.
    QString Text() const;
};

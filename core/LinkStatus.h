#pragma once

#include <cstdint>

// Verdict of an entry's last check. The numbers are part of the program's
// vocabulary (the list view maps them to texts), so they never change.
enum class LinkStatus : std::int32_t {
    Ok = 0,
    Unchecked = 1,
    NotFound = 2,
    NoFollow = 3,
    HttpError = 4,
    ServerError = 5,
};

// Every status, for code that asks a rule (such as SaysWhetherItLinks in
// core/Verdict) of each.
constexpr LinkStatus kEveryStatus[] = {LinkStatus::Ok,        LinkStatus::Unchecked,
                                       LinkStatus::NotFound,  LinkStatus::NoFollow,
                                       LinkStatus::HttpError, LinkStatus::ServerError};

#pragma once

#include "storage/RecordedCheck.h"

#include <cstdint>
#include <string>
#include <utility>

// The checks of the history tests build, named by the fields a test cares
// about:
//     TestCheck({.site = "http://a.example/", .time = 10, .status = LinkStatus::Ok})
// The link is the address most tests look for unless given.
struct CheckFields {
    std::string site;
    std::string link = "mysite.example";
    std::int64_t time = 0;
    LinkStatus status = LinkStatus::Unchecked;
};

inline RecordedCheck TestCheck(CheckFields fields) {
    RecordedCheck check;
    check.site = std::move(fields.site);
    check.link = std::move(fields.link);
    check.time = fields.time;
    check.status = fields.status;
    return check;
}

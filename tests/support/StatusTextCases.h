#pragma once

#include "core/LinkStatus.h"

#include <cstdint>
#include <vector>

// Every verdict code with the words people see for it, in the window's list
// and from the check command alike; codes this version does not know read
// as nothing. Each layer that shows a verdict runs this one table.
struct StatusTextCase {
    std::int32_t code;
    const char* text;
};

inline std::vector<StatusTextCase> StatusTextCases() {
    return {{0, "OK"},           {1, ""}, {2, "Not Found"}, {3, "No Follow"}, {4, "HTTP Error"},
            {5, "Server Error"}, {6, ""}, {-1, ""}};
}

#pragma once

#include <string>
#include <system_error>

// What the system says of an errno value. Unlike strerror, safe to call from
// several threads at once.
inline std::string SystemErrorText(int error) {
    return std::generic_category().message(error);
}

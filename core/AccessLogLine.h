#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One request of a web server's access log in the combined format, the one
// nginx and Apache write unless told otherwise:
//
//   CLIENT IDENT USER [10/Oct/2026:13:55:36 -0700] "REQUEST" STATUS BYTES "REFERER" "AGENT"
//
// Of a line only what finding referring pages needs is kept.
struct AccessLogLine {
    std::string_view client; // the address as written (IPv4, IPv6 or a name)
    std::int64_t time = 0;   // seconds since 1970 UTC, the line's offset applied
    int status = 0;
    // The Referer header with the server's escapes undone (\" \\ \xHH);
    // empty when the log has "-" or "".
    std::string referer;
};

// Reads one log line (without its line break; a CR before it is allowed)
// into line, reusing its storage. False when the line is not in the combined
// format: a field missing or out of place, a time that is no calendar time,
// a quoted field without its closing quote. Fields after the agent's, which
// some servers are told to add, are allowed and ignored.
bool ParseAccessLogLine(std::string_view text, AccessLogLine& line);

#pragma once

#include <optional>
#include <string>
#include <string_view>

// The encoding a browser reads a page in, when it is a legacy single-byte
// one: the charset of the answer's Content-Type header, or else the one a
// <meta charset> or <meta http-equiv="Content-Type"> in the page's first
// 1,024 bytes declares. Labels are read as browsers read them: "latin1",
// "iso-8859-1" and "ascii" all mean windows-1252. Nothing for UTF-8, for an
// encoding this program does not decode, and for a page that declares
// none (read as UTF-8). A byte-order mark wins over both; the caller looks
// for it first.
std::optional<std::string> LegacyEncodingOf(std::string_view page, std::string_view contentType);

// The page decoded from that encoding (an iconv name, as LegacyEncodingOf
// gives) to UTF-8; a byte the encoding leaves undefined becomes U+FFFD.
std::string DecodeLegacy(std::string_view page, const std::string& encoding);

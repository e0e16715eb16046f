#pragma once

#include <string>
#include <string_view>

// Narrow text in the C library's current locale encoding, the form in which
// addresses reach libcurl and libtidy. A character the encoding cannot
// represent becomes '?'.
std::string ToLocalNarrow(std::wstring_view text);

// UTF-8, the encoding of the list file. Malformed input decodes to U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

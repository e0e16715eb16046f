#pragma once

#include <string>
#include <string_view>

// UTF-8, the encoding of the list file and of every address handed to
// libcurl and compared with a page, whatever the process's locale.
// Malformed input decodes to U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// Appends c in UTF-8; a value that is no Unicode scalar (a surrogate, or
// beyond U+10FFFF) is appended as U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

// The text with each sequence that is not UTF-8 replaced by U+FFFD, as
// FromUtf8 reads it. A page, a list, a CSV file or the history may hold any
// bytes; every output that promises UTF-8 (JSON above all, whose writer
// throws on anything else) passes such text through this first.
std::string ValidUtf8(std::string_view text);

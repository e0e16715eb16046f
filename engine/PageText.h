#pragma once

#include <optional>
#include <string>
#include <string_view>

// The page's bytes as the parser should read them, or nothing when they
// are read as they are. libtidy reads UTF-8 and stops at a zero byte; a
// browser decodes a page by its byte-order mark and reads a zero byte as
// U+FFFD and on. So a UTF-16 page (little or big endian, with its mark) is
// decoded to UTF-8, a UTF-8 mark is dropped, and each zero byte becomes
// U+FFFD. Unpaired UTF-16 surrogates decode to U+FFFD too. And a browser
// reads the content of <title>, <textarea>, <xmp>, <noembed>, <noframes>
// and <iframe> as text up to their end tag, where libtidy builds elements
// (and moves links out into the body): each "<" in them is written "&lt;".
std::optional<std::string> PreparePageText(std::string_view page);

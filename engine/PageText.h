#pragma once

#include <optional>
#include <string>
#include <string_view>

// The page's bytes as the parser should read them. libtidy reads UTF-8; a
// browser decodes a page by its byte-order mark: a UTF-16 page (little or
// big endian, with its mark) is decoded to UTF-8 (unpaired surrogates
// become U+FFFD) and a UTF-8 mark is dropped. Without a mark, a page in a
// legacy single-byte encoding (windows-1252, ISO-8859-x, ...), by the
// charset of contentType (the answer's Content-Type header) or its
// <meta>, is decoded to UTF-8 (see PageEncoding.h). Then the markup is rewritten
// as MarkupRewriter says, so that libtidy builds the links a browser
// builds.
struct PreparedPage {
    std::optional<std::string> text; // nothing when the bytes are read as they are
    bool frameset = false;           // a frameset page: a browser shows no body
};

PreparedPage PreparePageText(std::string_view page, std::string_view contentType = {});

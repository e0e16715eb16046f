#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// libtidy parses recursively: its time grows with the depth of nested
// elements times their number, and a few hundred thousand levels overflow
// the stack. The parse is watched and ends where the parser goes deeper
// than kMaxNesting; such a page is then flattened here and parsed again.
// The guard follows the depth the parser will build: an element written
// with self-closing syntax, a void element and an element the parser closes
// implicitly (a list item by the next one, a paragraph by a block,
// everything inside an element by that element's end tag) add no lasting
// depth. The page comes back with the start and end tags beyond maxDepth
// removed, or nothing when none are. With maxDepth 0 every tag it may
// remove is gone. Anchors, text, and the elements that decide what is text
// or where the body is (html, head, body, frameset, noframes, script, style
// and the like) are never removed, so the page keeps every anchor the
// parser could have found in it. The parser repairs misplaced markup in
// more ways than the guard follows, so its count is only near the parser's
// depth; it decides nothing for a page the parser nests within the limit.
constexpr std::size_t kMaxNesting = 1000;

std::optional<std::string> FlattenDeepNesting(std::string_view page,
                                              std::size_t maxDepth = kMaxNesting);

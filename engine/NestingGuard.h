#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// libtidy parses recursively: its time grows faster than linearly with the
// depth of nested elements, and a few hundred thousand levels overflow the
// stack. The guard follows the depth the parser will build: an element
// written with self-closing syntax, a void element and an element the
// parser closes implicitly (a list item by the next one, a paragraph by a
// block, everything inside an element by that element's end tag) add no
// lasting depth. Real pages stay far below kMaxNesting, so for them this
// returns nothing and the page is parsed as it is. A deeper page comes back
// with the start and end tags beyond that depth removed. Anchors, text, and
// the elements that decide what is text or where the body is (html, head,
// body, frameset, noframes, script, style and the like) are never removed,
// so the page keeps every anchor the parser could have found in it.
constexpr std::size_t kMaxNesting = 1000;

std::optional<std::string> FlattenDeepNesting(std::string_view page,
                                              std::size_t maxDepth = kMaxNesting);

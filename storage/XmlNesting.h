#pragma once

#include <cstddef>
#include <string_view>

// The XML reader builds nested elements by recursion, so a file of some
// tens of thousands of elements one inside the other overflows the stack.
// A list file nests three deep; the bytes are looked over before they are
// parsed and refused past kMaxListNesting.
inline constexpr std::size_t kMaxListNesting = 64;

// True when the text opens elements more than maxDepth deep, counted the
// way the XML reader reads them: comments, CDATA sections, processing
// instructions, declarations and quoted attribute values hold no elements,
// and an element closed by "/>" adds no depth. Anything else that starts
// with "<" counts as an element, so the count is never below the depth the
// reader would build.
bool NestsDeeperThan(std::string_view text, std::size_t maxDepth = kMaxListNesting);

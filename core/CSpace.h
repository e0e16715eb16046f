#pragma once

#include <cstddef>
#include <string_view>

// White space as the C library sees it in the "C" locale: the blank and the
// control characters from tab to carriage return. Every number the program
// reads from text may have these in front of it, as strtol and sscanf allow.
constexpr bool IsCSpace(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r');
}

// The position of the first character at or after pos that is not C white
// space (text.size() when there is none).
constexpr std::size_t SkipCSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsCSpace(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

#pragma once

#include <string>
#include <string_view>

// Lower case for the ASCII letters only, whatever the locale: schemes, host
// names, header names, tag names and the words of a CSV file are compared
// this way. std::tolower follows the process's locale, which the window sets
// from the user's environment, and could fold a byte differently there.

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text);

// The value of a hexadecimal digit in either case, -1 for any other byte.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when text, its ASCII letters in lower case, begins with lowerStart
// (written in lower case by the caller).
bool StartsWithLowered(std::string_view text, std::string_view lowerStart);

// True when text, its ASCII letters in lower case, is lowerWord.
bool EqualsLowered(std::string_view text, std::string_view lowerWord);

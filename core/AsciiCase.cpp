#include "core/AsciiCase.h"

std::string LowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = LowerAscii(c);
    return lowered;
}

bool StartsWithLowered(std::string_view text, std::string_view lowerStart) {
    return text.size() >= lowerStart.size() &&
           EqualsLowered(text.substr(0, lowerStart.size()), lowerStart);
}

bool EqualsLowered(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (LowerAscii(text[i]) != lowerWord[i])
            return false;
    return true;
}

/*
 * Writes a window placement as six comma-separated numbers and reads such text back by the rules
 * of scanf's "%d", so that a formatted placement parses to an equal one.
 */
#include "storage/WindowPlacement.h"

#include "core/CSpace.h"

#include <charconv>

namespace {

// One "%d" conversion at text[pos], advancing pos past it.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos) {
    pos = SkipCSpace(text, pos);
    const bool plus = pos < text.size() && text[pos] == '+';
    if (plus)
        ++pos;
    int value = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign but no plus, so the plus is skipped by hand; without this test
    // "+-5" would then read as -5.
    if (plus && first < last && *first == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value);
    // Set when no digit follows or when the number does not fit an int.
    if (error != std::errc())
        return std::nullopt;
    pos += static_cast<std::size_t>(end - first);
    return value;
}

} // namespace

std::string FormatPlacement(const WindowPlacement& p) {
    std::string text;
    for (const int value : {p.left, p.top, p.right, p.bottom, p.showCmd, p.flags}) {
        if (!text.empty())
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

std::optional<WindowPlacement> ParsePlacement(std::string_view text) {
    WindowPlacement placement;
    int* const fields[] = {&placement.left,   &placement.top,     &placement.right,
                           &placement.bottom, &placement.showCmd, &placement.flags};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) {
            // "1 ,2" fails here at the space, while "1, 2" passes because ReadNumber skips white
            // space after the comma.
            if (pos >= text.size() || text[pos] != ',')
                return std::nullopt;
            ++pos;
        }
        const std::optional<int> value = ReadNumber(text, pos);
        if (!value)
            return std::nullopt;
        *fields[i] = *value;
    }
    return placement;
}

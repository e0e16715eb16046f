#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the main window's placement is stored: settings organisation
// "Quorvane", application name the executable's base name, and this value.
inline constexpr char kSettingsOrganisation[] = "Quorvane";
inline constexpr char kPlacementSection[] = "Position";
inline constexpr char kPlacementEntry[] = "MainDlg";

// The main window's normal rectangle, show state and flags word.
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int showCmd = 0;
    int flags = 0;

    bool operator==(const WindowPlacement&) const = default;
};

// "left,top,right,bottom,showCmd,flags" in signed decimal.
std::string FormatPlacement(const WindowPlacement& placement);

// Reads the six numbers back: white space before a number is skipped, each
// comma must follow its number directly and text after the sixth number is
// ignored. Anything short of six numbers, or a number outside the range of
// int, gives nothing.
std::optional<WindowPlacement> ParsePlacement(std::string_view text);

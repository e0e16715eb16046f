#pragma once

#include <iosfwd>
#include <optional>

// The options that print something and end the program before any window or
// display is needed: --help (or -h) and --version. Every other argument is
// left to the toolkit, which has options of its own (-style, -platform …).
// Returns the exit status when one of them was given, otherwise nothing.
std::optional<int> HandleInfoOptions(int argc, const char* const* argv, std::ostream& out);

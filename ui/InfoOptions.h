#pragma once

#include <iosfwd>
#include <optional>

// What the window program decides from its arguments and environment before
// the toolkit starts: the toolkit needs a display, and without one it aborts
// with a message about reinstalling the application.
//
// --help (or -h) and --version print on out and give 0. The toolkit's own
// options (-platform xcb, -style=fusion, -reverse …) are left to it. Any
// other argument prints its name and the usage on err and gives 2, as does
// a start without a display (no DISPLAY or WAYLAND_DISPLAY, no
// QT_QPA_PLATFORM and no -platform), with one line saying how to run it.
// Returns the exit status when the program must end now, otherwise nothing.
std::optional<int> HandleInfoOptions(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

#include "ui/InfoOptions.h"

#include "core/Version.h"

#include <ostream>
#include <string_view>

namespace {

constexpr char kUsage[] =
    "Usage: veltrane [toolkit options]\n"
    "\n"
    "Opens the Veltrane window: the list of pages that should link to your site,\n"
    "checked in the background while the window is open.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "To check the list without a window, from a script or a timer, use\n"
    "veltrane-check (see veltrane-check --help).\n";

} // namespace

std::optional<int> HandleInfoOptions(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        }
        if (argument == "--version") {
            out << "veltrane " << VELTRANE_VERSION << '\n';
            return 0;
        }
    }
    return std::nullopt;
}

#include "ui/InfoOptions.h"

#include "core/Version.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <string_view>

namespace {

constexpr int kExitUsage = 2;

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
    "The window needs a desktop session. Without one, run it under a virtual\n"
    "display: xvfb-run -a veltrane\n"
    "\n"
    "To check the list without a window, from a script or a timer, use\n"
    "veltrane-check (see veltrane-check --help).\n";

// The toolkit's options, which it reads with one dash or two; those in the
// first list take the next argument as their value unless given as
// -name=value.
constexpr std::array<std::string_view, 16> kToolkitValueOptions = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon",  "qwindowtitle",       "style",         "stylesheet", "session",
    "display",      "geometry",           "title",         "name",       "visual",
    "qmljsdebugger"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"reverse", "widgetcount", "nograb",
                                                           "dograb", "sync"};

template <std::size_t N>
bool Names(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The option's name without its dashes and any "=value".
std::string_view OptionName(std::string_view argument) {
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument.substr(0, argument.find('='));
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

int RefuseArgument(std::string_view argument, std::ostream& err) {
    err << "veltrane: unknown argument '" << argument << "'\n\n" << kUsage;
    return kExitUsage;
}

} // namespace

std::optional<int> HandleInfoOptions(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
    bool platformGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        }
        if (argument == "--version") {
            out << "veltrane " << VELTRANE_VERSION << '\n';
            return 0;
        }
        if (argument.size() < 2 || argument[0] != '-')
            return RefuseArgument(argument, err);
        const std::string_view name = OptionName(argument);
        if (Names(kToolkitFlags, name))
            continue;
        if (!Names(kToolkitValueOptions, name))
            return RefuseArgument(argument, err);
        platformGiven = platformGiven || name == "platform";
        if (argument.find('=') == std::string_view::npos)
            ++i;
    }
    if (!platformGiven && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") &&
        !IsSet("QT_QPA_PLATFORM")) {
        err << "veltrane: no display to open the window on; start it in a desktop session, "
               "or under a virtual display: xvfb-run -a scripts/run.sh\n";
        return kExitUsage;
    }
    return std::nullopt;
}

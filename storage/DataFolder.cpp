/*
 * Picks the folder for the program's data from the environment, falling back to the user database
 * for the home folder and to the executable's folder when no data folder can be had. Both outcomes
 * end in a separator, so a file name can be appended directly.
 */
#include "storage/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 16384> buffer{};
    // A user without an entry also gives 0, with found left null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

// The XDG base directory rules: an empty or relative $XDG_DATA_HOME is
// ignored in favour of ~/.local/share.
fs::path UserDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return xdg;
    const fs::path home = HomeFolder();
    return home.empty() ? fs::path() : home / ".local" / "share";
}

fs::path ExecutableFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // Joining an empty path adds the separator: "/opt/app" becomes "/opt/app/".
    return error ? fs::path("./") : executable.parent_path() / "";
}

} // namespace

fs::path ChooseDataFolder() {
    const fs::path base = UserDataHome();
    if (!base.empty()) {
        const fs::path folder = base / "Veltrane";
        std::error_code error;
        fs::create_directories(folder, error);
        // This check decides, not the error from creating the folder, so one that already exists
        // is accepted.
        if (fs::is_directory(folder, error))
            return folder / "";
    }
    return ExecutableFolder();
}

fs::path GetDataFolder() {
    static std::once_flag once;
    static fs::path folder;
    std::call_once(once, [] { folder = ChooseDataFolder(); });
    return folder;
}

/*
 * Saves the two variables, makes a unique folder and points the variables into it; the destructor
 * undoes this in reverse. The environment is changed only once the folder exists, so a throwing
 * constructor leaves it as it was.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// An unset variable stays distinct from an empty one, so that Restore can unset it again.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

TempHome::TempHome()
    : m_oldData(Variable("XDG_DATA_HOME")), m_oldConfig(Variable("XDG_CONFIG_HOME")) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veltrane-home-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary home");
    m_root = pattern;
    ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
}

TempHome::~TempHome() {
    Restore("XDG_DATA_HOME", m_oldData);
    Restore("XDG_CONFIG_HOME", m_oldConfig);
    std::error_code ignored;
    // A folder without write permission would keep its entries, so the owner gets full access back
    // before the removal.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_root, ignored);
}

#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A fresh temporary folder that stands in for the user's home for the life
// of the object: XDG_DATA_HOME and XDG_CONFIG_HOME point below it, so no test
// touches the user's files. The folder and everything in it is removed and
// the variables restored at the end.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path dataHome() const { return m_root / "data"; }
    std::filesystem::path configHome() const { return m_root / "config"; }

private:
    std::filesystem::path m_root;
    std::optional<std::string> m_oldData;
    std::optional<std::string> m_oldConfig;
};

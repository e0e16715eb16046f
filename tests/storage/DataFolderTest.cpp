/*
 * Checks which data folder ChooseDataFolder settles on and that the folder exists afterwards. Each
 * case sets XDG_DATA_HOME, with HOME pointing into a temporary root, makes the call and compares
 * the path. An absolute value wins, an unset, empty or relative one falls back to .local/share
 * under HOME, and a folder that cannot be created leads to the executable's own.
 */
#include "storage/DataFolder.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct FolderCase {
    const char* name;
    const char* xdgDataHome; // below the temporary root; nullptr: unset, "": set but empty
    const char* expected;    // below the temporary root; nullptr: the executable's folder
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class DataFolderChoice : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolderChoice, PicksAndCreatesTheFolder) {
    const FolderCase& c = GetParam();
    TempHome home;
    const char* oldHome = std::getenv("HOME");
    // Copied, because setenv may invalidate the pointer from getenv.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (home.root() / "user").c_str(), 1);
    // A plain file, so no folder can be created below /a_file.
    std::ofstream(home.root() / "a_file");
    if (!c.xdgDataHome)
        ::unsetenv("XDG_DATA_HOME");
    else if (*c.xdgDataHome == '\0' || fs::path(c.xdgDataHome).is_relative())
        ::setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
    else
        ::setenv("XDG_DATA_HOME", (home.root().string() + c.xdgDataHome).c_str(), 1);

    const fs::path folder = ChooseDataFolder();
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");

    // Appending "" adds the trailing separator, which counts when paths are compared.
    const fs::path expected = c.expected ? fs::path(home.root().string() + c.expected)
                                         : fs::read_symlink("/proc/self/exe").parent_path() / "";
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(fs::is_directory(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderChoice,
    testing::Values(FolderCase{"xdg_data_home_with_missing_parents", "/x/y/z", "/x/y/z/Veltrane/"},
                    FolderCase{"xdg_data_home_unset", nullptr, "/user/.local/share/Veltrane/"},
                    FolderCase{"xdg_data_home_empty", "", "/user/.local/share/Veltrane/"},
                    FolderCase{"xdg_data_home_relative", "relative/data",
                               "/user/.local/share/Veltrane/"},
                    FolderCase{"cannot_be_created", "/a_file/data", nullptr}),
    [](const testing::TestParamInfo<FolderCase>& row) { return std::string(row.param.name); });

} // namespace

#include "storage/DataFolder.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The command runs these tests make in this process record their checks in
// the data folder, which the program chooses once per process. So every
// test here shares one scratch home, made before the first test, and none
// touches the user's files; tests that need a history of their own run the
// installed command in a home of theirs.
class CommandHome : public testing::Environment {
public:
    void SetUp() override {
        m_home.emplace();
        GetDataFolder();
    }
    void TearDown() override { m_home.reset(); }

private:
    std::optional<TempHome> m_home;
};

testing::Environment* const g_commandHome = testing::AddGlobalTestEnvironment(new CommandHome);

} // namespace

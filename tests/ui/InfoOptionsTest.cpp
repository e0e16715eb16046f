// The window program's --help and --version, run as a process with no
// display to open a window on: they must print and end without one.
#include "core/Version.h"
#include "tests/support/CommandRun.h"

#include <gtest/gtest.h>

namespace {

// The toolkit would need an X display, and none is given.
const std::vector<std::pair<std::string, std::string>> kNoDisplay = {
    {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

struct InfoCase {
    const char* name;
    const char* option;
    const char* printed; // the start of standard output
};

class InfoOptionsTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoOptionsTest, PrintsAndEndsWithoutADisplay) {
    const CommandOutcome run = RunProcess({VELTRANE_WINDOW, GetParam().option}, kNoDisplay);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(GetParam().printed)) << run.out;
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, InfoOptionsTest,
    testing::Values(InfoCase{"help", "--help", "Usage: veltrane"},
                    InfoCase{"short_help", "-h", "Usage: veltrane"},
                    InfoCase{"version", "--version", "veltrane " VELTRANE_VERSION "\n"}),
    [](const testing::TestParamInfo<InfoCase>& row) { return std::string(row.param.name); });

} // namespace

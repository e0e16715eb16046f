// The window program run as a process with no display to open a window on:
// whatever it is given, it must answer and end before the toolkit starts,
// which would abort without a display.
#include "core/Version.h"
#include "tests/support/CommandRun.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The toolkit would need an X display, and none is given.
const std::vector<std::pair<std::string, std::string>> kXcbWithoutDisplay = {
    {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
// A terminal on a server: nothing says where a window could go.
const std::vector<std::pair<std::string, std::string>> kNoDisplayAtAll = {
    {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    int exitStatus;
    const char* out; // the start of standard output
    const char* err; // the start of standard error
};

void PrintTo(const StartCase& row, std::ostream* out) {
    *out << row.name;
}

class InfoOptionsTest : public testing::TestWithParam<StartCase> {};

TEST_P(InfoOptionsTest, AnswersAndEndsWithoutADisplay) {
    const StartCase& row = GetParam();
    std::vector<std::string> argv{VELTRANE_WINDOW};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    const CommandOutcome run = RunProcess(argv, row.environment);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.err;
    EXPECT_TRUE(run.out.starts_with(row.out)) << run.out;
    EXPECT_TRUE(run.err.starts_with(row.err)) << run.err;
    if (*row.out == '\0') {
        EXPECT_EQ(run.out, "");
    }
    if (*row.err == '\0') {
        EXPECT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, InfoOptionsTest,
    testing::Values(
        StartCase{"help", {"--help"}, kXcbWithoutDisplay, 0, "Usage: veltrane", ""},
        StartCase{"short_help", {"-h"}, kXcbWithoutDisplay, 0, "Usage: veltrane", ""},
        StartCase{
            "version", {"--version"}, kXcbWithoutDisplay, 0, "veltrane " VELTRANE_VERSION "\n", ""},
        StartCase{"help_after_toolkit_option",
                  {"-style", "fusion", "--help"},
                  kNoDisplayAtAll,
                  0,
                  "Usage: veltrane",
                  ""},
        StartCase{"unknown_option",
                  {"--bogus"},
                  kXcbWithoutDisplay,
                  2,
                  "",
                  "veltrane: unknown argument '--bogus'\n\nUsage: veltrane"},
        StartCase{"unknown_single_dash_option",
                  {"-bogus"},
                  kNoDisplayAtAll,
                  2,
                  "",
                  "veltrane: unknown argument '-bogus'\n\nUsage: veltrane"},
        StartCase{"file_name",
                  {"links.xml"},
                  kNoDisplayAtAll,
                  2,
                  "",
                  "veltrane: unknown argument 'links.xml'"},
        StartCase{"unknown_option_before_help",
                  {"--bogus", "--help"},
                  kNoDisplayAtAll,
                  2,
                  "",
                  "veltrane: unknown argument '--bogus'"}),
    [](const testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const NoDisplayCase& row, std::ostream* out) {
    *out << row.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplayCase> {};

// One line that says how to run it, instead of the toolkit's abort.
TEST_P(NoDisplayTest, SaysHowToRunItInOneLine) {
    std::vector<std::string> argv{VELTRANE_WINDOW};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const CommandOutcome run = RunProcess(argv, kNoDisplayAtAll);
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("veltrane: no display")) << run.err;
    EXPECT_NE(run.err.find("xvfb-run -a scripts/run.sh"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplayTest,
    testing::Values(NoDisplayCase{"no_arguments", {}},
                    NoDisplayCase{"toolkit_options_only", {"-style", "fusion", "-reverse"}},
                    NoDisplayCase{"toolkit_option_with_value_sign", {"--style=fusion"}}),
    [](const testing::TestParamInfo<NoDisplayCase>& row) { return std::string(row.param.name); });

} // namespace

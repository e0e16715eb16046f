#include "FuzzBodies.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using FuzzBody = void (*)(const std::uint8_t*, std::size_t);

struct ReplayCase {
    std::string target; // folder name below corpus/ and regressions/
    FuzzBody body;
    std::string file; // path below FUZZ_DIR
};

std::vector<ReplayCase> AllCases() {
    const std::vector<std::pair<std::string, FuzzBody>> targets = {{"anchors", &FuzzAnchors},
                                                                   {"listfile", &FuzzListFile}};
    std::vector<ReplayCase> cases;
    for (const auto& [target, body] : targets) {
        for (const char* kind : {"regressions", "corpus"}) {
            const fs::path folder = fs::path(FUZZ_DIR) / kind / target;
            if (!fs::is_directory(folder))
                continue;
            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    files.push_back(fs::relative(entry.path(), FUZZ_DIR).string());
            std::sort(files.begin(), files.end());
            for (const std::string& file : files)
                cases.push_back({target, body, file});
        }
    }
    return cases;
}

void PrintTo(const ReplayCase& replay, std::ostream* out) {
    *out << replay.file;
}

class FuzzReplay : public testing::TestWithParam<ReplayCase> {};

// A finding aborts inside the body, which fails the test with the file's name.
TEST_P(FuzzReplay, KeepsEveryRule) {
    const std::string bytes = ReadBytes(fs::path(FUZZ_DIR) / GetParam().file);
    GetParam().body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string CaseName(const testing::TestParamInfo<ReplayCase>& info) {
    std::string name = info.param.file;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzReplay, testing::ValuesIn(AllCases()), CaseName);

} // namespace

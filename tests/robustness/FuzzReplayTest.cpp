// One executable per fuzz target, so each links only what its target needs:
// FUZZ_TARGET names the target's folder below corpus/ and regressions/,
// FUZZ_BODY its body and FUZZ_BODY_HEADER the header that declares it.
#include FUZZ_BODY_HEADER

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths below FUZZ_DIR of the target's saved findings and corpus files.
std::vector<std::string> AllFiles() {
    std::vector<std::string> cases;
    for (const char* kind : {"regressions", "corpus"}) {
        const fs::path folder = fs::path(FUZZ_DIR) / kind / FUZZ_TARGET;
        if (!fs::is_directory(folder))
            continue;
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), FUZZ_DIR).string());
        std::sort(files.begin(), files.end());
        cases.insert(cases.end(), files.begin(), files.end());
    }
    return cases;
}

class FuzzReplay : public testing::TestWithParam<std::string> {};

// A finding aborts inside the body, which fails the test with the file's name.
TEST_P(FuzzReplay, KeepsEveryRule) {
    const std::string bytes = ReadBytes(fs::path(FUZZ_DIR) / GetParam());
    FUZZ_BODY(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string CaseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzReplay, testing::ValuesIn(AllFiles()), CaseName);

} // namespace

// One executable per fuzz target, so each links only what its target needs:
// FUZZ_TARGET names the target's folder below regressions/ and its lines in
// seed-folders.txt, FUZZ_BODY its body and FUZZ_BODY_HEADER the header that
// declares it.
#include FUZZ_BODY_HEADER

#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kTop = fs::path(FUZZ_DIR).parent_path().parent_path(); // the repository's

// The files directly in folder whose names end with extension, as paths
// from the repository's top, sorted.
std::vector<std::string> FilesIn(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> files;
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().string().ends_with(extension))
            files.push_back(fs::relative(entry.path(), kTop).string());
    std::sort(files.begin(), files.end());
    return files;
}

// The target's saved findings, then the fixtures that seed it (the folders
// seed-folders.txt names for it), as paths from the repository's top.
std::vector<std::string> AllFiles() {
    std::vector<std::string> cases = FilesIn(fs::path(FUZZ_DIR) / "regressions" / FUZZ_TARGET, "");
    std::ifstream seeds(fs::path(FUZZ_DIR) / "seed-folders.txt");
    std::string line;
    while (std::getline(seeds, line)) {
        std::istringstream fields(line);
        std::string target, folder, extension;
        if (line.starts_with('#') || !(fields >> target >> folder >> extension) ||
            target != FUZZ_TARGET)
            continue;
        const std::vector<std::string> files = FilesIn(kTop / folder, extension);
        cases.insert(cases.end(), files.begin(), files.end());
    }
    return cases;
}

class FuzzReplay : public testing::TestWithParam<std::string> {};

// A finding aborts inside the body, which fails the test with the file's name.
TEST_P(FuzzReplay, KeepsEveryRule) {
    const std::string bytes = ReadBytes(kTop / GetParam());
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

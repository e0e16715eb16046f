// Compares the guarded parse with the parser's own over a folder of real
// pages: with the guard's usual limit, and with the tightest limit each page
// allows (one more than its depth). Prints the figures and every page whose
// anchors differ; exits with 1 when one does.
//   guard_corpus /usr/share/doc/python3-doc/html
#include "engine/ExtractAnchors.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Figures {
    std::size_t pages = 0;
    std::size_t anchors = 0;
    std::size_t deepest = 0;
    std::size_t differing = 0;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> PagesBelow(const fs::path& folder) {
    std::vector<fs::path> pages;
    for (const auto& entry :
         fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink))
        if (entry.is_regular_file() &&
            (entry.path().extension() == ".html" || entry.path().extension() == ".htm"))
            pages.push_back(entry.path());
    std::ranges::sort(pages);
    return pages;
}

void Compare(const fs::path& path, Figures& figures) {
    const std::string text = ReadAll(path);
    // The worker reads a page up to its first zero byte.
    const std::string_view page(text.c_str());
    const ParsedPage plain = ParsePage(page);
    ++figures.pages;
    figures.anchors += plain.anchors.size();
    figures.deepest = std::max(figures.deepest, plain.depth);

    const bool sameAtUsualLimit = ExtractAnchors(page) == plain.anchors;
    const bool sameAtTightLimit = SummarizePage(page, plain.depth + 1).anchors == plain.anchors;
    if (!sameAtUsualLimit || !sameAtTightLimit) {
        ++figures.differing;
        std::printf("differs: %s (depth %zu, %s limit)\n", path.c_str(), plain.depth,
                    sameAtUsualLimit ? "tight" : "usual");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    Figures figures;
    for (const fs::path& path : PagesBelow(argv[1]))
        Compare(path, figures);
    std::printf("pages %zu, anchors %zu, deepest page %zu levels, pages whose anchors differ %zu\n",
                figures.pages, figures.anchors, figures.deepest, figures.differing);
    return figures.differing == 0 ? 0 : 1;
}

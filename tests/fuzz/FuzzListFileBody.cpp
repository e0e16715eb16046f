#include "tests/fuzz/FuzzListFileBody.h"

#include "core/CSpace.h"
#include "storage/LinkListFile.h"
#include "tests/fuzz/FuzzRequire.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of this process's own for the list files, removed at exit.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "veltrane-fuzz-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr, "scratch folder created");
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Empties the folder, so files kept by an earlier input cannot pile up.
    const fs::path& Fresh() {
        for (const auto& entry : fs::directory_iterator(m_path))
            fs::remove_all(entry.path());
        return m_path;
    }

private:
    fs::path m_path;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The XML reader condenses white space in text; a value that came from an
// entity such as &#32; is written back literally and condensed on the next
// read. That is the reader's rule, not a loss of the entry.
std::wstring Condensed(const std::wstring& text) {
    std::wstring out;
    bool space = false;
    for (const wchar_t c : text) {
        if (IsCSpace(static_cast<char32_t>(c))) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += L' ';
        space = false;
        out += c;
    }
    return out;
}

bool SameEntry(const LinkRecord& a, const LinkRecord& b) {
    return Condensed(a.siteUrl) == Condensed(b.siteUrl) &&
           Condensed(a.linkUrl) == Condensed(b.linkUrl) && a.intervalHours == b.intervalHours &&
           a.enabled == b.enabled;
}

std::vector<LinkRecord> ReadInto(const LinkListFile& file) {
    Result<std::vector<LinkRecord>> entries = file.Entries();
    // No root: the list is empty, as the program treats it.
    return entries ? std::move(*entries) : std::vector<LinkRecord>{};
}

} // namespace

void FuzzListFile(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder scratch;
    const fs::path path = scratch.Fresh() / "tessarin.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    LinkListFile file;
    // The input is any bytes: most fail to load, and what could be read of
    // them is what must save.
    (void)file.Load(path);
    const std::vector<LinkRecord> loaded = ReadInto(file);
    file.SetEntries(loaded);
    Require(file.Save().Ok(), "the list saves into a writable folder");
    const std::string saved = ReadAll(path);
    Require(file.Print() && saved == *file.Print(), "the file holds what Save printed");

    // The program must be able to read back whatever it wrote.
    LinkListFile reread;
    Require(reread.Load(path).Ok(), "a saved list loads without error");
    const std::vector<LinkRecord> again = ReadInto(reread);
    Require(again.size() == loaded.size(), "every entry survives a save");
    Require(std::equal(loaded.begin(), loaded.end(), again.begin(), SameEntry),
            "every entry reads back with its values");
}

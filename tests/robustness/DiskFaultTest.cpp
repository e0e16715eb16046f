#include "storage/DataFolder.h"
#include "storage/LinkListFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestRecords.h"
#include "tests/support/TmpfsMount.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = STORAGE_FIXTURES;

LinkRecord Entry(int n) {
    return TestEntry(
        {.site = L"http://blog" + std::to_wstring(n) + L".example/post/" + std::to_wstring(n),
         .interval = n % 100,
         .enabled = n % 2 == 0});
}

void AddEntries(std::vector<LinkRecord>& entries, int count) {
    for (int n = 0; n < count; ++n)
        entries.push_back(Entry(n));
}

std::vector<LinkRecord> ReadBack(const fs::path& path) {
    LinkListFile file;
    const Result<> loaded = file.Load(path);
    EXPECT_TRUE(loaded) << loaded.Reason();
    return *file.Entries();
}

// The user's list, in a data folder that a test then breaks.
struct SavedList {
    fs::path folder;
    fs::path path;
    std::string before;
    LinkListFile file;

    explicit SavedList(fs::path dataFolder) : folder(std::move(dataFolder)) {
        path = folder / kListFileName;
        fs::copy_file(kFixtures / "list_with_bom.xml", path);
        before = ReadBytes(path);
        EXPECT_TRUE(file.Load(path));
    }
    // The user's change that the save should write: many new entries.
    void Change(int entries) {
        std::vector<LinkRecord> records = *file.Entries();
        AddEntries(records, entries);
        file.SetEntries(records);
    }
};

TEST(DiskFault, FullDiskKeepsThePreviousFileAndTheNextSaveWorksOnceThereIsRoom) {
    TempHome home;
    TmpfsMount disk(home.root() / "data", 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    SavedList list(home.root() / "data");
    list.Change(500);
    const fs::path filler = list.folder / "filler";
    disk.FillUp(filler);

    const Result<> full = list.file.Save();
    EXPECT_FALSE(full);
    EXPECT_EQ(full.Reason(), "No space left on device");
    EXPECT_EQ(ReadBytes(list.path), list.before);
    EXPECT_EQ(FolderNames(list.folder), (std::set<std::string>{kListFileName, "filler"}));

    fs::remove(filler);
    ASSERT_TRUE(list.file.Save());
    EXPECT_EQ(ReadBack(list.path).size(), 502u);
}

TEST(DiskFault, ReadOnlyDataFolderStillLoadsAndFailsToSaveWithoutHarm) {
    TempHome home;
    TmpfsMount disk(home.root() / "data", 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    SavedList list(home.root() / "data");
    ASSERT_TRUE(disk.MakeReadOnly());
    ASSERT_TRUE(list.file.Load(list.path));
    list.Change(1);

    const Result<> readOnly = list.file.Save();
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(readOnly.Reason(), "Read-only file system");
    EXPECT_EQ(ReadBytes(list.path), list.before);
    EXPECT_EQ(FolderNames(list.folder), std::set<std::string>{kListFileName});
}

// A folder where the list file should be used to end the program: the XML
// reader asked for as many bytes as the folder's reported size.
TEST(DiskFault, ListFileThatIsAFolderIsReportedAndLeftAlone) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    fs::create_directories(path);
    WriteBytes(path / "inside.txt", "kept");

    LinkListFile file;
    const Result<> loaded = file.Load(path);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.Reason().find("directory"), std::string::npos) << loaded.Reason();
    file.SetEntries({Entry(0)});
    EXPECT_FALSE(file.Save());

    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(ReadBytes(path / "inside.txt"), "kept");
    EXPECT_EQ(FolderNames(home.root()), std::set<std::string>{kListFileName});
}

TEST(BigList, HundredThousandEntriesReadBackAndSaveToTheSameBytes) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    LinkListFile file;
    // A file not there yet reads as an empty list; only its path is wanted.
    (void)file.Load(path);
    std::vector<LinkRecord> records;
    AddEntries(records, 100'000);
    file.SetEntries(records);
    ASSERT_TRUE(file.Save());
    const std::string saved = ReadBytes(path);

    const std::vector<LinkRecord> entries = ReadBack(path);
    ASSERT_EQ(entries.size(), 100'000u);
    for (int n = 0; n < 100'000; ++n) {
        const LinkRecord expected = Entry(n);
        const LinkRecord& got = entries[static_cast<std::size_t>(n)];
        ASSERT_EQ(got.siteUrl, expected.siteUrl) << "entry " << n;
        ASSERT_EQ(got.intervalHours, expected.intervalHours) << "entry " << n;
        ASSERT_EQ(got.enabled, expected.enabled) << "entry " << n;
    }

    LinkListFile again;
    ASSERT_TRUE(again.Load(path));
    again.SetEntries(*again.Entries());
    ASSERT_TRUE(again.Save());
    EXPECT_TRUE(ReadBytes(path) == saved);
}

// 100 MB, nearly all of it one comment: loaded, kept through a save, and
// the entries around it unharmed.
TEST(BigList, HundredMegabyteFileLoadsAndKeepsEverythingThroughASave) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    const std::size_t commentBytes = 100u << 20;
    WriteBytes(path, "<!--" + std::string(commentBytes, 'c') + "-->\r\n" +
                         ReadBytes(kFixtures / "lf_line_ends.saved.xml"));

    LinkListFile file;
    const Result<> loaded = file.Load(path);
    ASSERT_TRUE(loaded) << loaded.Reason();
    const std::vector<LinkRecord> entries = *file.Entries();
    ASSERT_FALSE(entries.empty());
    file.SetEntries(entries);
    ASSERT_TRUE(file.Save());

    EXPECT_GT(fs::file_size(path), commentBytes);
    const std::vector<LinkRecord> again = ReadBack(path);
    ASSERT_EQ(again.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(again[i].siteUrl, entries[i].siteUrl);
}

} // namespace

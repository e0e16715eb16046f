#include "storage/ListFileKeeper.h"
#include "storage/DataFolder.h"
#include "storage/LinkListFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileLists.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

LinkRecord Entry(int n) {
    LinkRecord record;
    record.siteUrl = L"http://site" + std::to_wstring(n) + L".example/";
    record.linkUrl = L"mysite.example";
    return record;
}

std::vector<LinkRecord> Entries(std::initializer_list<int> numbers) {
    std::vector<LinkRecord> entries;
    for (int n : numbers)
        entries.push_back(Entry(n));
    return entries;
}

std::vector<std::wstring> SitesOf(const std::vector<LinkRecord>& entries) {
    std::vector<std::wstring> sites;
    for (const LinkRecord& record : entries)
        sites.push_back(record.siteUrl);
    return sites;
}

std::vector<std::wstring> Sites(std::initializer_list<int> numbers) {
    return SitesOf(Entries(numbers));
}

// Another program writes the list file.
void WriteList(const fs::path& path, std::initializer_list<int> numbers) {
    LinkListFile file;
    // A file not there yet reads as an empty list; only its path is wanted.
    (void)file.Load(path);
    file.SetEntries(Entries(numbers));
    ASSERT_TRUE(file.Save());
}

// The program's side: the entries it holds, and how often it was told to
// take others.
class ListHolder : public IListFileListener {
public:
    std::vector<LinkRecord> CurrentEntries() const override { return entries; }
    void AdoptEntries(const std::vector<LinkRecord>& adopted) override {
        entries = adopted;
        ++adoptions;
    }

    std::vector<LinkRecord> entries;
    int adoptions = 0;
};

// A keeper over a list file in a temporary folder.
class KeptList : public testing::Test {
protected:
    KeptList() { fs::create_directories(Path().parent_path()); }
    fs::path Path() const { return home.root() / "data" / kListFileName; }
    void Start() { holder.entries = keeper.Load(Path()); }

    TempHome home;
    LinkListFile file;
    ListHolder holder;
    ListFileKeeper keeper{file, holder};
};

TEST_F(KeptList, LoadGivesTheFilesEntriesInOrder) {
    WriteList(Path(), {2, 1, 3});
    Start();
    EXPECT_EQ(SitesOf(holder.entries), Sites({2, 1, 3}));
    EXPECT_EQ(holder.adoptions, 0);
}

TEST_F(KeptList, AFileWithoutAListLoadsAsNoEntries) {
    for (const std::string& bytes :
         {std::string(), std::string("<?xml version=\"1.0\"?>"), std::string("not xml at all")}) {
        WriteBytes(Path(), bytes);
        LinkListFile fresh;
        ListFileKeeper reader(fresh, holder);
        EXPECT_TRUE(reader.Load(Path()).empty()) << bytes;
    }
    fs::remove(Path());
    LinkListFile missing;
    EXPECT_TRUE(ListFileKeeper(missing, holder).Load(Path()).empty());
}

TEST_F(KeptList, SaveWritesTheHoldersEntries) {
    Start();
    holder.entries = Entries({1, 2});
    ASSERT_TRUE(keeper.Save());
    LinkListFile written;
    ASSERT_TRUE(written.Load(Path()));
    EXPECT_EQ(SitesOf(*written.Entries()), Sites({1, 2}));
    EXPECT_EQ(holder.adoptions, 0) << "nothing else was written meanwhile";
}

TEST_F(KeptList, SaveMergesAnotherWritersChangeAndHandsItOver) {
    WriteList(Path(), {1, 2});
    Start();
    WriteList(Path(), {1, 2, 3});
    holder.entries = Entries({2});
    ASSERT_TRUE(keeper.Save());
    EXPECT_EQ(SitesOf(holder.entries), Sites({2, 3}));
    EXPECT_EQ(holder.adoptions, 1);
}

TEST_F(KeptList, AChangedFileIsReadAgainKeepingCheckResults) {
    WriteList(Path(), {1, 2});
    Start();
    holder.entries[0].id = 7;
    holder.entries[0].status = LinkStatus::Ok;
    holder.entries[0].lastCheck = 1'700'000'000;

    keeper.FileChanged();
    EXPECT_EQ(holder.adoptions, 0) << "the file is the one last read";

    WriteList(Path(), {1, 4});
    keeper.FileChanged();
    ASSERT_EQ(SitesOf(holder.entries), Sites({1, 4}));
    EXPECT_EQ(holder.adoptions, 1);
    EXPECT_EQ(holder.entries[0].id, 7);
    EXPECT_EQ(holder.entries[0].status, LinkStatus::Ok);
    EXPECT_EQ(holder.entries[0].lastCheck, 1'700'000'000);
    EXPECT_EQ(holder.entries[1].id, -1) << "a new entry";
}

TEST_F(KeptList, AHalfWrittenFileChangesNothing) {
    WriteList(Path(), {1, 2});
    Start();
    WriteBytes(Path(), "<Tessarins><Tessa");
    keeper.FileChanged();
    EXPECT_EQ(holder.adoptions, 0);
    EXPECT_EQ(SitesOf(holder.entries), Sites({1, 2}));
}

TEST_F(KeptList, WatchesTheFileAndTheFileItsLinkNamesWithTheirFolders) {
    EXPECT_TRUE(keeper.WatchedPaths().empty()) << "no path before the first load";
    const fs::path elsewhere = home.root() / "synced";
    fs::create_directories(elsewhere);
    WriteList(elsewhere / "my-list.xml", {1});
    fs::create_symlink(elsewhere / "my-list.xml", Path());
    Start();
    EXPECT_EQ(keeper.WatchedPaths(), (std::vector<fs::path>{Path(), Path().parent_path(),
                                                            elsewhere / "my-list.xml", elsewhere}));
}

TEST_F(KeptList, AnUnreadableFileIsKeptAsideAtStartOnceHoweverOftenItStarts) {
    const fs::path kept = Path().parent_path() / "tessarin.unreadable-1.xml";
    WriteBytes(Path(), "<Tessarins><Tessarin>");
    for (int start = 0; start < 2; ++start) {
        LinkListFile startFile;
        ListFileKeeper startKeeper(startFile, holder);
        startKeeper.Load(Path());
        ASSERT_TRUE(startKeeper.Unreadable()) << "start " << start;
        EXPECT_EQ(startKeeper.Unreadable()->file, Path());
        EXPECT_NE(startKeeper.Unreadable()->reason, "");
        EXPECT_EQ(startKeeper.Unreadable()->keptAs, kept);
        EXPECT_EQ(ReadBytes(kept), "<Tessarins><Tessarin>");
    }
    Start();
    holder.entries = Entries({1});
    ASSERT_TRUE(keeper.Save());
    EXPECT_EQ(FolderNames(Path().parent_path()),
              (std::set<std::string>{kListFileName, "tessarin.unreadable-1.xml"}));
    EXPECT_EQ(ReadBytes(kept), "<Tessarins><Tessarin>");
}

TEST_F(KeptList, AFileThatReadsOrIsMissingIsNotReportedUnreadable) {
    Start();
    EXPECT_FALSE(keeper.Unreadable()) << "no file";
    WriteList(Path(), {1});
    Start();
    EXPECT_FALSE(keeper.Unreadable());
}

class HostileListFile : public KeptList, public testing::WithParamInterface<HostileList> {};

// A refused file must reach the window as unreadable and be kept as it was;
// a look-alike must read as the list it is.
TEST_P(HostileListFile, IsRefusedAndKeptAsideOrReadAsItsOneEntry) {
    const std::string text = GetParam().text();
    WriteBytes(Path(), text);
    Start();
    if (!GetParam().refused) {
        EXPECT_FALSE(keeper.Unreadable()) << keeper.Unreadable()->reason;
        EXPECT_EQ(SitesOf(holder.entries), std::vector<std::wstring>{L"http://a.example/"});
        return;
    }
    ASSERT_TRUE(keeper.Unreadable());
    EXPECT_EQ(keeper.Unreadable()->reason, "elements are nested more than 64 deep, deeper than "
                                           "any list");
    EXPECT_EQ(keeper.Unreadable()->keptAs, Path().parent_path() / "tessarin.unreadable-1.xml");
    EXPECT_EQ(ReadBytes(keeper.Unreadable()->keptAs), text);
    EXPECT_EQ(ReadBytes(Path()), text);
    EXPECT_TRUE(holder.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileListFile, testing::ValuesIn(kHostileLists),
                         [](const testing::TestParamInfo<HostileList>& row) {
                             return std::string(row.param.name);
                         });

} // namespace

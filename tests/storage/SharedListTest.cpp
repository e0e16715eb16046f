#include "storage/DataFolder.h"
#include "storage/LinkListFile.h"
#include "storage/ListFileLock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

LinkRecord Entry(int n) {
    return TestEntry({.site = L"http://site" + std::to_wstring(n) + L".example/"});
}

std::vector<LinkRecord> Entries(std::initializer_list<int> numbers) {
    std::vector<LinkRecord> entries;
    for (int n : numbers)
        entries.push_back(Entry(n));
    return entries;
}

std::vector<std::wstring> SitesIn(const fs::path& path) {
    LinkListFile file;
    EXPECT_TRUE(file.Load(path)) << path;
    std::vector<std::wstring> sites;
    for (const LinkRecord& record : *file.Entries())
        sites.push_back(record.siteUrl);
    return sites;
}

std::vector<std::wstring> Sites(std::initializer_list<int> numbers) {
    std::vector<std::wstring> sites;
    for (const LinkRecord& record : Entries(numbers))
        sites.push_back(record.siteUrl);
    return sites;
}

void WriteList(const fs::path& path, std::initializer_list<int> numbers) {
    LinkListFile file;
    // A file not there yet reads as an empty list; only its path is wanted.
    (void)file.Load(path);
    file.SetEntries(Entries(numbers));
    ASSERT_TRUE(file.Save());
}

// A second program working on the same list: a child process that reads the
// list, then waits for the word to make its change and save it.
class OtherProcess {
public:
    // change gets the list as read and returns what to save.
    template <typename Change> OtherProcess(const fs::path& path, Change change) {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            LinkListFile file;
            // One that does not read exits with a failure when it saves.
            const bool loaded = file.Load(path).Ok();
            char byte = 0;
            const bool told =
                ::write(toParent[1], "r", 1) == 1 && ::read(toChild[0], &byte, 1) == 1;
            file.SetEntries(change(*file.Entries()));
            ::_exit(loaded && told && file.Save() ? 0 : 1);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_go = toChild[1];
        char byte = 0;
        m_read = ::read(toParent[0], &byte, 1) == 1;
        ::close(toParent[0]);
    }

    bool HasRead() const { return m_read; }
    void Save() {
        ASSERT_EQ(::write(m_go, "g", 1), 1);
        ::close(m_go);
    }
    // The child's exit status; 0 when its save succeeded.
    int Finish() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_read = false;
};

std::vector<LinkRecord> Without(std::vector<LinkRecord> entries, int n) {
    std::erase_if(entries, [n](const LinkRecord& r) { return r.siteUrl == Entry(n).siteUrl; });
    return entries;
}

TEST(TwoProgramsOnOneList, EachKeepsTheOthersRemoval) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    WriteList(path, {1, 2, 3, 4, 5, 6});

    OtherProcess a(path, [](std::vector<LinkRecord> e) { return Without(e, 1); });
    OtherProcess b(path, [](std::vector<LinkRecord> e) { return Without(e, 5); });
    ASSERT_TRUE(a.HasRead() && b.HasRead());
    a.Save();
    EXPECT_EQ(a.Finish(), 0);
    b.Save();
    EXPECT_EQ(b.Finish(), 0);

    EXPECT_EQ(SitesIn(path), Sites({2, 3, 4, 6}));
}

TEST(TwoProgramsOnOneList, SavesAtTheSameMomentKeepEveryAddition) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    WriteList(path, {1});

    std::vector<std::unique_ptr<OtherProcess>> others;
    for (int n = 2; n <= 5; ++n)
        others.push_back(std::make_unique<OtherProcess>(path, [n](std::vector<LinkRecord> e) {
            e.push_back(Entry(n));
            return e;
        }));
    for (auto& other : others)
        other->Save();
    for (auto& other : others)
        EXPECT_EQ(other->Finish(), 0);

    const std::vector<std::wstring> sites = SitesIn(path);
    EXPECT_EQ(std::set<std::wstring>(sites.begin(), sites.end()),
              (std::set<std::wstring>{Entry(1).siteUrl, Entry(2).siteUrl, Entry(3).siteUrl,
                                      Entry(4).siteUrl, Entry(5).siteUrl}));
    EXPECT_EQ(sites.size(), 5u);
}

TEST(TwoProgramsOnOneList, ChangedOnDiskSeesAReplacementButNotItsOwnSave) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    WriteList(path, {1});
    LinkListFile mine;
    ASSERT_TRUE(mine.Load(path));
    EXPECT_FALSE(mine.ChangedOnDisk());
    mine.SetEntries(Entries({1, 2}));
    ASSERT_TRUE(mine.Save());
    EXPECT_FALSE(mine.ChangedOnDisk());

    WriteList(path, {3});
    EXPECT_TRUE(mine.ChangedOnDisk());
}

TEST(TwoProgramsOnOneList, ReloadTakesTheirChangesAndKeepsOnesNotYetSaved) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    WriteList(path, {1, 2, 3});
    LinkListFile mine;
    ASSERT_TRUE(mine.Load(path));

    WriteList(path, {2, 3, 4});
    const auto merged = mine.Reload(Entries({1, 2, 3, 9}));
    ASSERT_TRUE(merged);
    std::vector<std::wstring> sites;
    for (const LinkRecord& record : *merged)
        sites.push_back(record.siteUrl);
    EXPECT_EQ(sites, Sites({2, 3, 9, 4}));
    EXPECT_FALSE(mine.ChangedOnDisk());

    WriteBytes(path, "<Tessarins><Tessa");
    EXPECT_FALSE(mine.Reload(Entries({2, 3, 4}))) << "half written";
    EXPECT_EQ(mine.Entries()->size(), 3u);
}

TEST(LinkedList, IsSavedThroughTheLinkToTheFileItNames) {
    TempHome home;
    const fs::path elsewhere = home.root() / "synced";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "my-list.xml";
    WriteList(target, {1});
    const fs::path link = home.root() / kListFileName;
    fs::create_symlink("synced/my-list.xml", link);

    LinkListFile file;
    ASSERT_TRUE(file.Load(link));
    file.SetEntries(Entries({1, 2}));
    ASSERT_TRUE(file.Save());
    ASSERT_TRUE(file.Save());

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "synced/my-list.xml");
    EXPECT_EQ(SitesIn(target), Sites({1, 2}));
    EXPECT_EQ(FolderNames(elsewhere), std::set<std::string>{"my-list.xml"});
    EXPECT_TRUE(fs::exists(elsewhere / ".my-list.xml.lock")) << "locked beside the file";
}

// "../" in a link inside a linked folder names the parent of the folder
// the link really is in: the save used to go to a new file beside the
// linked folder, leaving the list as it was.
TEST(LinkedList, IsSavedThroughALinkInALinkedFolder) {
    TempHome home;
    const fs::path real = home.root() / "real";
    fs::create_directories(real / "inner");
    const fs::path target = real / "list-target.xml";
    WriteList(target, {1});
    fs::create_directory_symlink("real/inner", home.root() / "linked");
    fs::create_symlink("../list-target.xml", real / "inner" / "list.xml");
    const fs::path link = home.root() / "linked" / "list.xml";

    LinkListFile file;
    ASSERT_TRUE(file.Load(link));
    EXPECT_EQ(file.Entries()->size(), 1u);
    file.SetEntries(Entries({1, 2}));
    ASSERT_TRUE(file.Save());

    EXPECT_EQ(SitesIn(target), Sites({1, 2}));
    EXPECT_FALSE(fs::exists(home.root() / "list-target.xml")) << "no stray file";
    EXPECT_TRUE(fs::is_symlink(real / "inner" / "list.xml"));
}

struct ModeCase {
    const char* name;
    mode_t mode;
    bool saves;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class ListFileMode : public testing::TestWithParam<ModeCase> {};

TEST_P(ListFileMode, IsKeptAndAReadOnlyFileIsNotReplaced) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    WriteList(path, {1});
    ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
    const std::string before = ReadBytes(path);

    LinkListFile file;
    ASSERT_TRUE(file.Load(path));
    file.SetEntries(Entries({1, 2}));
    EXPECT_EQ(file.Save().Ok(), GetParam().saves);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
    if (GetParam().saves)
        EXPECT_EQ(SitesIn(path), Sites({1, 2}));
    else
        EXPECT_EQ(ReadBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileMode,
    testing::Values(ModeCase{"private", 0600, true}, ModeCase{"group_readable", 0640, true},
                    ModeCase{"read_only", 0444, false}, ModeCase{"owner_read_only", 0400, false}),
    [](const testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.name); });

int FailingLink(const char*, const char*) {
    errno = EPERM; // what vfat answers
    return -1;
}

TEST(UnreadableListWithoutHardLinks, IsKeptByACopy) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    const std::string broken = "<Tessarins><Tessarin><Site>http://a.example/";
    WriteBytes(path, broken);

    LinkListFile::SetHardLinkForTesting(&FailingLink);
    LinkListFile file;
    EXPECT_FALSE(file.Load(path));
    file.SetEntries(Entries({1}));
    const bool saved = file.Save().Ok();
    LinkListFile::SetHardLinkForTesting(nullptr);

    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadBytes(home.root() / "tessarin.unreadable-1.xml"), broken);
    EXPECT_EQ(SitesIn(path), Sites({1}));
}

// The temporary file a save killed part-way leaves behind.
fs::path LeaveTemporaryOfKilledChild(const fs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string name = ".tessarin.xml.saving-" + std::to_string(::getpid()) + "-0";
        WriteBytes(folder / name, "<Tessarins>\r\n    <Tessa");
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    return folder / (".tessarin.xml.saving-" + std::to_string(child) + "-0");
}

struct LeftoverCase {
    const char* name;
    // Reads or saves the list again; file read it before the leftover was made.
    bool (*next)(LinkListFile& file, const fs::path& path);
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

class LeftoverOfKilledSave : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverOfKilledSave, IsRemovedWhileALiveSaversIsKept) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    WriteList(path, {1});
    LinkListFile file;
    ASSERT_TRUE(file.Load(path));
    const fs::path leftover = LeaveTemporaryOfKilledChild(home.root());
    ASSERT_TRUE(fs::exists(leftover));
    // A save under way in a program that is still running.
    const fs::path live =
        home.root() / (".tessarin.xml.saving-" + std::to_string(::getppid()) + "-3");
    WriteBytes(live, "<Tess");

    EXPECT_TRUE(GetParam().next(file, path));

    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(live));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverOfKilledSave,
    testing::Values(LeftoverCase{"on_load",
                                 [](LinkListFile& file, const fs::path& path) {
                                     return file.Load(path).Ok();
                                 }},
                    LeftoverCase{"on_save", [](LinkListFile& file,
                                               const fs::path&) { return file.Save().Ok(); }}),
    [](const testing::TestParamInfo<LeftoverCase>& row) { return std::string(row.param.name); });

} // namespace

#include "storage/DataFolder.h"
#include "storage/LinkListFile.h"
#include "tests/storage/FailingMemStream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = STORAGE_FIXTURES;

std::vector<LinkRecord> Entries(int count, const std::wstring& prefix) {
    std::vector<LinkRecord> entries;
    for (int i = 0; i < count; ++i) {
        LinkRecord r;
        r.siteUrl = prefix + std::to_wstring(i);
        r.linkUrl = L"mysite.example";
        entries.push_back(r);
    }
    return entries;
}

// Runs body in a child process and returns its exit status (-1 when it
// did not exit normally).
int InChild(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FailureCase {
    const char* name;
    // Makes the save fail; runs in the process that saves.
    std::function<bool(LinkListFile&, const fs::path& folder)> failingSave;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, ReturnsFalseAndLeavesTheOldFileWhole) {
    TempHome home;
    const fs::path folder = home.root() / "data";
    fs::create_directories(folder);
    const fs::path path = folder / kListFileName;
    fs::copy_file(kFixtures / "list_with_bom.xml", path);
    const std::string before = ReadBytes(path);

    LinkListFile file;
    ASSERT_TRUE(file.Load(path));
    file.SetEntries(Entries(50, L"http://new.example/"));
    EXPECT_FALSE(GetParam().failingSave(file, folder));

    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderNames(folder), std::set<std::string>{kListFileName});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    testing::Values(FailureCase{"write_fails_midway",
                                [](LinkListFile& file, const fs::path&) {
                                    FileSizeLimit limit(100);
                                    return file.Save().Ok();
                                }},
                    FailureCase{"printing_into_memory_fails",
                                [](LinkListFile& file, const fs::path&) {
                                    FailingMemStream failing;
                                    return file.Save().Ok();
                                }},
                    FailureCase{"folder_not_writable",
                                [](LinkListFile& file, const fs::path& folder) {
                                    ::chmod(folder.parent_path().c_str(), 0711);
                                    ::chmod(folder.c_str(), 0555);
                                    // Permissions do not stop root, so save as nobody.
                                    return InChild([&] {
                                               if (::geteuid() == 0 &&
                                                   (::setgid(65534) != 0 || ::setuid(65534) != 0))
                                                   return true;
                                               return file.Save().Ok();
                                           }) == 0;
                                }}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST(UnreadableList, IsKeptBesideTheFileBeforeTheFirstSaveAndNeverOverwritten) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    const fs::path first = home.root() / "tessarin.unreadable-1.xml";
    const fs::path second = home.root() / "tessarin.unreadable-2.xml";
    const std::string broken = ReadBytes(kFixtures / "truncated_list.xml");

    for (const fs::path& expectedCopy : {first, second}) {
        WriteBytes(path, broken);
        LinkListFile file;
        EXPECT_FALSE(file.Load(path));
        file.SetEntries(Entries(1, L"http://a.example/"));
        ASSERT_TRUE(file.Save());
        ASSERT_TRUE(file.Save()); // one copy per start
        EXPECT_EQ(ReadBytes(expectedCopy), broken);
        EXPECT_NE(ReadBytes(path), broken);
    }
    EXPECT_EQ(FolderNames(home.root()),
              (std::set<std::string>{"tessarin.xml", "tessarin.unreadable-1.xml",
                                     "tessarin.unreadable-2.xml"}));
}

// The documents two savers leave, as the program prints them: a's list
// alone, saved first, and then, since both started from no file, b's list
// merged in at the top.
struct TwoLists {
    LinkListFile a;
    LinkListFile b;
    std::string printedA;
    std::string printedMerged;

    explicit TwoLists(const fs::path& path, int entries) {
        // The file is not there yet: each reads as an empty list at path.
        (void)a.Load(path);
        (void)b.Load(path);
        const std::vector<LinkRecord> listA = Entries(entries, L"http://a.example/");
        std::vector<LinkRecord> merged = Entries(entries / 2, L"http://b.example/");
        a.SetEntries(listA);
        b.SetEntries(merged);
        printedA = *a.Print();
        merged.insert(merged.end(), listA.begin(), listA.end());
        LinkListFile both;
        both.SetEntries(merged);
        printedMerged = *both.Print();
    }

    bool IsOneOfThem(const std::string& bytes) const {
        return bytes == printedA || bytes == printedMerged;
    }
};

TEST(ConcurrentSaves, TwoProcessesSavingAtOnceLeaveOneWholeDocument) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    TwoLists lists(path, 400);
    ASSERT_TRUE(lists.a.Save());

    const auto saveFor = [](LinkListFile& file) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end)
            if (!file.Save())
                ::_exit(1);
        ::_exit(0);
    };
    const pid_t first = ::fork();
    if (first == 0)
        saveFor(lists.a);
    const pid_t second = ::fork();
    if (second == 0)
        saveFor(lists.b);

    int torn = 0;
    for (int i = 0; i < 200; ++i)
        torn += lists.IsOneOfThem(ReadBytes(path)) ? 0 : 1;
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_EQ(status, 0);
    ::waitpid(second, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(lists.IsOneOfThem(ReadBytes(path)));
    EXPECT_EQ(FolderNames(home.root()), std::set<std::string>{"tessarin.xml"});
}

TEST(KilledWhileSaving, NeverLeavesAFileThatFailsToParse) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    TwoLists lists(path, 2000);
    ASSERT_TRUE(lists.a.Save());

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    // At least two seconds and at least twenty kills, however slow the
    // machine is.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int kills = 0;
    while (kills < 20 || std::chrono::steady_clock::now() < end) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Killed at a random moment: what the file holds afterwards is
            // the test, not how each save went.
            for (;;) {
                (void)lists.b.Save();
                (void)lists.a.Save();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ++kills;

        const std::string bytes = ReadBytes(path);
        TiXmlDocument document;
        document.Parse(bytes.c_str());
        ASSERT_FALSE(document.Error()) << "after kill " << kills << ": " << document.ErrorDesc();
        ASSERT_TRUE(lists.IsOneOfThem(bytes)) << "after kill " << kills;
    }
}

} // namespace

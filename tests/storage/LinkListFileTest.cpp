#include "storage/LinkListFile.h"
#include "storage/DataFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <set>

#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = STORAGE_FIXTURES;

struct Entry {
    std::int32_t id;
    std::wstring site;
    std::wstring link;
    std::int32_t interval;
    bool enabled;

    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.id << " site=" << testing::PrintToString(e.site)
        << " link=" << testing::PrintToString(e.link) << " interval=" << e.interval
        << " enabled=" << e.enabled;
}

std::vector<Entry> EntriesOf(const std::vector<LinkRecord>& records) {
    std::vector<Entry> entries;
    for (const LinkRecord& r : records)
        entries.push_back({r.id, r.siteUrl, r.linkUrl, r.intervalHours, r.enabled});
    return entries;
}

struct ListCase {
    const char* name;   // fixture file without ".xml"
    bool saveChangesIt; // the expected file is "<name>.saved.xml"
    bool hasList;       // false: reading finds no root and throws
    std::vector<Entry> entries;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class ListFixture : public testing::TestWithParam<ListCase> {
protected:
    TempHome home;
    fs::path path = home.root() / kListFileName;

    fs::path Source() const { return kFixtures / (std::string(GetParam().name) + ".xml"); }
    fs::path Expected() const {
        const ListCase& c = GetParam();
        return kFixtures / (std::string(c.name) + (c.saveChangesIt ? ".saved.xml" : ".xml"));
    }

    // One start of the program: load, read, write back, save.
    std::vector<Entry> LoadAndSave(bool expectList) {
        LinkListFile file;
        const Result<> loaded = file.Load(path);
        EXPECT_TRUE(loaded) << loaded.Reason();
        std::vector<LinkRecord> records;
        if (expectList)
            records = *file.Entries();
        else
            EXPECT_FALSE(file.Entries());
        file.SetEntries(records);
        EXPECT_TRUE(file.Save());
        return EntriesOf(records);
    }
};

TEST_P(ListFixture, ReadsTheEntriesAndSavesTheExpectedBytes) {
    const ListCase& c = GetParam();
    fs::copy_file(Source(), path);
    EXPECT_EQ(LoadAndSave(c.hasList), c.entries);
    EXPECT_EQ(ReadBytes(path), ReadBytes(Expected()));
}

// Ids are counted afresh from the saved file, so only the fields must match.
std::vector<Entry> WithoutIds(std::vector<Entry> entries) {
    for (Entry& e : entries)
        e.id = 0;
    return entries;
}

TEST_P(ListFixture, ASecondStartReadsTheSameEntriesAndSavesTheSameBytes) {
    fs::copy_file(Source(), path);
    const std::vector<Entry> first = LoadAndSave(GetParam().hasList);
    const std::string saved = ReadBytes(path);
    EXPECT_EQ(WithoutIds(LoadAndSave(true)), WithoutIds(first));
    EXPECT_EQ(ReadBytes(path), saved);
}

const std::vector<Entry> kTwoEntries = {
    {1, L"http://blog.example/post", L"mysite.example", 12, true},
    {2, L"http://forum.example/t/9", L"www.mysite.example/", 48, false},
};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ListFixture,
    testing::Values(
        ListCase{"list_with_bom", false, true, kTwoEntries},
        ListCase{"declaration_and_comment_at_top", false, true, kTwoEntries},
        ListCase{"root_with_attributes", false, true, kTwoEntries},
        ListCase{"lf_line_ends", true, true, kTwoEntries},
        ListCase{"comment_between_entries",
                 true,
                 true,
                 {{1, L"http://a.example/", L"mysite.example", 1, true},
                  {3, L"http://b.example/", L"mysite.example", 2, true},
                  {4, L"http://c.example/", L"mysite.example", 3, false}}},
        ListCase{"foreign_root", true, false, {}},
        ListCase{"entry_with_other_name",
                 true,
                 true,
                 {{1, L"", L"", 12, true}, {2, L"http://a.example/", L"mysite.example", 1, true}}},
        ListCase{"enabled_yes_lower_case",
                 true,
                 true,
                 {{1, L"http://a.example/", L"mysite.example", 1, false},
                  {2, L"http://b.example/", L"mysite.example", 2, true}}},
        ListCase{"interval_5h_and_empty",
                 true,
                 true,
                 {{1, L"http://a.example/", L"mysite.example", 5, true},
                  {2, L"http://a.example/", L"mysite.example", 0, true},
                  {3, L"http://a.example/", L"mysite.example", 0, true},
                  {4, L"http://a.example/", L"mysite.example", 12, true},
                  {5, L"http://a.example/", L"mysite.example", -1, true},
                  {6, L"http://a.example/", L"mysite.example", -3, true}}},
        ListCase{"non_ascii_urls",
                 false,
                 true,
                 {{1, L"http://b\u00fccher.example/stra\u00dfe?q=\u00dcn\u00efc\u00f6d\u00e9",
                   L"\u043c\u043e\u0439\u0441\u0430\u0439\u0442.\u0440\u0444", 12, true},
                  {2, L"http://\u4f8b\u3048.jp/\u30da\u30fc\u30b8", L"www.\U0001F600.example/", 6,
                   true}}},
        ListCase{"reserved_characters",
                 true,
                 true,
                 {{1, L"http://a.example/?x=1&y=<2>", L"it's \"mine\"", 12, true}}},
        ListCase{"empty_root", true, true, {}}),
    [](const testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

LinkRecord Record(const wchar_t* site, const wchar_t* link, std::int32_t interval, bool enabled) {
    return TestEntry({.site = site, .link = link, .interval = interval, .enabled = enabled});
}

// The only test here that uses the user's data folder, which each process
// chooses once.
TEST(LinkListFile, FirstStartCreatesTheFolderOnceAndWritesOneEntryInFieldOrder) {
    TempHome home;
    LinkListFile file;
    EXPECT_FALSE(file.Load());
    const fs::path folder = home.dataHome() / "Veltrane";
    EXPECT_EQ(file.Path(), folder / "tessarin.xml");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(file.Entries());

    file.SetEntries({Record(L"http://blog.example/", L"", -1, true)});
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(file.Path()), "<Tessarins>\r\n"
                                      "    <Tessarin>\r\n"
                                      "        <Site>http://blog.example/</Site>\r\n"
                                      "        <Link></Link>\r\n"
                                      "        <Interval>4294967295</Interval>\r\n"
                                      "        <Enabled>YES</Enabled>\r\n"
                                      "    </Tessarin>\r\n"
                                      "</Tessarins>\r\n");
    // A missing file is no unreadable one: nothing is kept beside it.
    EXPECT_EQ(FolderNames(folder), std::set<std::string>{kListFileName});

    TempHome laterHome;
    EXPECT_EQ(GetDataFolder(), folder / "");
}

TEST(LinkListFile, RemovingTheLastEntryLeavesTheOneLineFile) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    fs::copy_file(kFixtures / "list_with_bom.xml", path);
    LinkListFile file;
    ASSERT_TRUE(file.Load(path));
    ASSERT_EQ(file.Entries()->size(), 2u);
    file.SetEntries({});
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF<Tessarins />\r\n");
}

TEST(LinkListFile, ASecondShorterSaveLeavesNothingOfTheFirst) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    LinkListFile file;
    // A file not there yet reads as an empty list; only its path is wanted.
    (void)file.Load(path);
    const LinkRecord b = Record(L"http://b.example/", L"mysite.example", 12, true);
    file.SetEntries(
        {Record(L"http://a.example/a-rather-long-address", L"mysite.example", 12, true), b});
    ASSERT_TRUE(file.Save());
    file.SetEntries({b});
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(path), "<Tessarins>\r\n"
                               "    <Tessarin>\r\n"
                               "        <Site>http://b.example/</Site>\r\n"
                               "        <Link>mysite.example</Link>\r\n"
                               "        <Interval>12</Interval>\r\n"
                               "        <Enabled>YES</Enabled>\r\n"
                               "    </Tessarin>\r\n"
                               "</Tessarins>\r\n");
}

// A list that cannot be opened starts empty: nothing of a file loaded
// before (its comments, its byte-order mark, its entries) reaches the save.
TEST(LinkListFile, AFailedLoadForgetsTheFileLoadedBefore) {
    TempHome home;
    const fs::path path = home.root() / kListFileName;
    fs::copy_file(kFixtures / "declaration_and_comment_at_top.xml", path);
    fs::copy_file(kFixtures / "list_with_bom.xml", home.root() / "bom.xml");
    const LinkRecord entry = Record(L"http://a.example/", L"mysite.example", 12, true);
    for (const fs::path& before : {path, home.root() / "bom.xml"}) {
        SCOPED_TRACE(before.filename().string());
        LinkListFile file;
        ASSERT_TRUE(file.Load(before));
        EXPECT_FALSE(file.Load(home.root() / "missing.xml"));
        file.SetEntries({entry});
        EXPECT_EQ(*file.Print(), "<Tessarins>\r\n"
                                 "    <Tessarin>\r\n"
                                 "        <Site>http://a.example/</Site>\r\n"
                                 "        <Link>mysite.example</Link>\r\n"
                                 "        <Interval>12</Interval>\r\n"
                                 "        <Enabled>YES</Enabled>\r\n"
                                 "    </Tessarin>\r\n"
                                 "</Tessarins>\r\n");
    }
}

} // namespace

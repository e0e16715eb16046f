#include "app/ImportCommand.h"
#include "core/TextConversion.h"
#include "storage/DataFolder.h"
#include "storage/LinkListFile.h"
#include "tests/app/RunCheck.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileLists.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kImportFixtures = fs::path(APP_FIXTURES) / "import";
const fs::path kRejectedFixtures = fs::path(APP_FIXTURES) / "rejected";

LinkRecord Entry(const std::wstring& site, const std::wstring& link, std::int32_t interval = 12,
                 bool enabled = true) {
    return TestEntry({.site = site, .link = link, .interval = interval, .enabled = enabled});
}

// The four stored fields, as the list file gives them back.
struct Stored {
    std::string site;
    std::string link;
    std::uint32_t interval;
    bool enabled;

    bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& s, std::ostream* os) {
    *os << s.site << " | " << s.link << " | " << s.interval << " | " << (s.enabled ? "YES" : "NO");
}

std::vector<Stored> StoredIn(const fs::path& list) {
    LinkListFile file;
    EXPECT_TRUE(file.Load(list)) << list;
    std::vector<Stored> stored;
    for (const LinkRecord& e : *file.Entries())
        stored.push_back({ToUtf8(e.siteUrl), ToUtf8(e.linkUrl),
                          static_cast<std::uint32_t>(e.intervalHours), e.enabled});
    return stored;
}

fs::path SaveList(const fs::path& path, const std::vector<LinkRecord>& entries) {
    LinkListFile file;
    // A file not there yet reads as an empty list; only its path is wanted.
    (void)file.Load(path);
    file.SetEntries(entries);
    const Result<> saved = file.Save();
    EXPECT_TRUE(saved) << saved.Reason();
    return path;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

class ListTransfer : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(ListPath().parent_path()); }
    // In a folder of its own, to show that a failed import leaves nothing
    // beside it.
    fs::path ListPath() const { return home.root() / "lists" / "list.xml"; }
    // A list that already holds one entry.
    fs::path ExistingList() {
        return SaveList(ListPath(), {Entry(L"http://old.example/", L"mysite.example", 6)});
    }
    fs::path CsvFile(const std::string& text) {
        const fs::path path = home.root() / "input.csv";
        WriteBytes(path, text);
        return path;
    }

    TempHome home;
};

struct ImportCase {
    const char* fixture;
    std::vector<Stored> expected;
};

void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.fixture;
}

class ImportForms : public ListTransfer, public testing::WithParamInterface<ImportCase> {};

TEST_P(ImportForms, AddTheirRowsToAnEmptyList) {
    const CommandOutcome outcome = RunCheck(
        {"--import", (kImportFixtures / GetParam().fixture).string(), "--list", ListPath()});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(StoredIn(ListPath()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ImportForms,
    testing::Values(ImportCase{"columns_in_any_order_and_case.csv",
                               {{"http://a.example/", "mysite.example", 24, false}}},
                    ImportCase{"only_site_and_link.csv",
                               {{"http://a.example/", "mysite.example", 12, true}}},
                    ImportCase{"enabled_spellings.csv",
                               {{"http://a.example/1", "l", 12, true},
                                {"http://a.example/2", "l", 12, false},
                                {"http://a.example/3", "l", 12, true},
                                {"http://a.example/4", "l", 12, false},
                                {"http://a.example/5", "l", 12, true},
                                {"http://a.example/6", "l", 12, false}}},
                    ImportCase{"empty_interval_and_enabled_cells.csv",
                               {{"http://a.example/", "mysite.example", 12, true}}},
                    ImportCase{"interval_limits.csv",
                               {{"http://a.example/0", "l", 0, true},
                                {"http://a.example/max", "l", 4294967295u, true},
                                {"http://a.example/zeros", "l", 7, true}}},
                    ImportCase{"blank_rows_are_passed_over.csv",
                               {{"HTTPS://A.example/", "mysite.example", 12, true}}},
                    ImportCase{"spreadsheet_export.csv",
                               {{"http://a.example/", "mysite.example", 12, true},
                                {"http://b.example/?a=1,2", "mysite.example", 12, true}}},
                    ImportCase{"site_without_scheme.csv",
                               {{"http://a.example/post", "mysite.example", 12, true},
                                {"http://b.example:8080/", "mysite.example", 12, true}}},
                    ImportCase{"text_that_xml_escapes.csv",
                               {{"http://a.example/", "<b>&amp; \xc3\xbcn\xc3\xaf", 12, true}}}),
    [](const testing::TestParamInfo<ImportCase>& row) {
        std::string name = row.param.fixture;
        name.resize(name.find('.'));
        return name;
    });

struct RejectedCase {
    const char* fixture;
    // The messages, one per bad row, with FILE for the input's path.
    const char* messages;
};

void PrintTo(const RejectedCase& c, std::ostream* os) {
    *os << c.fixture;
}

class RejectedImports : public ListTransfer, public testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedImports, NameEachBadRowAndLeaveTheListAsItWas) {
    const fs::path list = ExistingList();
    const std::string before = ReadBytes(list);
    const fs::path input = kRejectedFixtures / GetParam().fixture;
    const CommandOutcome outcome = RunCheck({"--import", input.string(), "--list", list});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Replace(outcome.err, input.string(), "FILE"),
              std::string(GetParam().messages) +
                  "veltrane-check: nothing imported, the list is unchanged\n");
    EXPECT_EQ(ReadBytes(list), before);
    EXPECT_EQ(FolderNames(ListPath().parent_path()), std::set<std::string>{"list.xml"});
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RejectedImports,
    testing::Values(
        RejectedCase{"missing_site.csv", "veltrane-check: FILE:3: no site\n"},
        // An empty link would match an anchor to "/" on any page.
        RejectedCase{"missing_link.csv", "veltrane-check: FILE:3: no link\n"
                                         "veltrane-check: FILE:4: no link\n"},
        RejectedCase{"site_not_http.csv",
                     "veltrane-check: FILE:2: the site is not an http or https address\n"},
        RejectedCase{"site_without_host.csv",
                     "veltrane-check: FILE:2: the site is not an http or https address\n"},
        RejectedCase{"site_with_a_blank.csv",
                     "veltrane-check: FILE:2: the site is not an http or https address\n"},
        RejectedCase{"interval_with_unit.csv", "veltrane-check: FILE:2: the interval is not a "
                                               "whole number of hours from 0 to 4294967295\n"},
        RejectedCase{"interval_negative.csv", "veltrane-check: FILE:2: the interval is not a "
                                              "whole number of hours from 0 to 4294967295\n"},
        RejectedCase{"interval_beyond_32_bits.csv",
                     "veltrane-check: FILE:2: the interval is not a whole number of hours from 0 "
                     "to 4294967295\n"},
        RejectedCase{"interval_fraction.csv", "veltrane-check: FILE:2: the interval is not a "
                                              "whole number of hours from 0 to 4294967295\n"},
        RejectedCase{"enabled_maybe.csv",
                     "veltrane-check: FILE:2: Enabled is not YES, NO, true, false, 1 or 0\n"},
        RejectedCase{"latin1_text.csv", "veltrane-check: FILE:2: the text is not UTF-8\n"},
        RejectedCase{"line_break_in_link.csv", "veltrane-check: FILE:2: the link holds a line "
                                               "break or another control character\n"},
        RejectedCase{"bad_csv_after_multiline_field.csv",
                     "veltrane-check: FILE:5: quote inside a field that does not start with "
                     "one\n"},
        RejectedCase{"unclosed_quote.csv", "veltrane-check: FILE:2: quoted field not closed\n"},
        RejectedCase{"no_link_column.csv",
                     "veltrane-check: FILE:1: the header has no Link column\n"},
        RejectedCase{"site_column_twice.csv",
                     "veltrane-check: FILE:1: the header names the column site twice\n"},
        RejectedCase{"empty_file.csv", "veltrane-check: FILE:1: no header row\n"},
        RejectedCase{"several_bad_rows.csv",
                     "veltrane-check: FILE:2: no site\n"
                     "veltrane-check: FILE:4: the site is not an http or https address\n"
                     "veltrane-check: FILE:5: the interval is not a whole number of hours from "
                     "0 to 4294967295\n"}),
    [](const testing::TestParamInfo<RejectedCase>& row) {
        std::string name = row.param.fixture;
        name.resize(name.find('.'));
        return name;
    });

// A row's addresses are read as the window's Add reads them: blanks around
// trimmed before the site gets its http://, so that a row naming what the
// list holds is a duplicate however it is spaced.
struct RowAddressCase {
    const char* name;
    const char* row; // after the header Site,Link
    const char* err; // with FILE for the input's path and LIST for the list's
    std::vector<Stored> stored;
};

void PrintTo(const RowAddressCase& c, std::ostream* os) {
    *os << c.name;
}

class RowAddresses : public ListTransfer, public testing::WithParamInterface<RowAddressCase> {};

TEST_P(RowAddresses, AreReadByTheEntryRule) {
    const fs::path list = ExistingList();
    const fs::path input = CsvFile(std::string("Site,Link\n") + GetParam().row + "\n");
    const CommandOutcome outcome = RunCheck({"--import", input.string(), "--list", list});
    EXPECT_EQ(Replace(Replace(outcome.err, input.string(), "FILE"), list.string(), "LIST"),
              GetParam().err);
    std::vector<Stored> expected = {{"http://old.example/", "mysite.example", 6, true}};
    expected.insert(expected.end(), GetParam().stored.begin(), GetParam().stored.end());
    EXPECT_EQ(StoredIn(list), expected);
}

const char kRefusedRow[] = "veltrane-check: FILE:2: the site is not an http or https address\n"
                           "veltrane-check: nothing imported, the list is unchanged\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, RowAddresses,
    testing::Values(
        RowAddressCase{"ftp_site", "ftp://x,mysite.example", kRefusedRow, {}},
        RowAddressCase{"file_site", "file:///etc/passwd,mysite.example", kRefusedRow, {}},
        RowAddressCase{"mail_address_as_site", "mailto:a@b,mysite.example", kRefusedRow, {}},
        RowAddressCase{"site_with_blanks_around_and_no_scheme",
                       " blog.example/post ,mysite.example",
                       "veltrane-check: 1 added, 0 skipped as duplicates (LIST)\n",
                       {{"http://blog.example/post", "mysite.example", 12, true}}},
        RowAddressCase{"same_as_the_list_holds",
                       "http://old.example/,mysite.example",
                       "veltrane-check: 0 added, 1 skipped as duplicates (LIST)\n",
                       {}},
        RowAddressCase{"same_as_the_list_holds_once_trimmed",
                       "\" old.example/ \",\" mysite.example\"",
                       "veltrane-check: 0 added, 1 skipped as duplicates (LIST)\n",
                       {}}),
    [](const testing::TestParamInfo<RowAddressCase>& row) { return std::string(row.param.name); });

TEST_F(ListTransfer, RowsTheListOrAnEarlierRowHoldsAreSkippedAndCounted) {
    const fs::path list = ExistingList();
    const fs::path input = CsvFile("Site,Link\n"
                                   "http://old.example/,mysite.example\n"
                                   "http://new.example/,mysite.example\n"
                                   "http://old.example/,other.example\n"
                                   "http://new.example/,mysite.example\n");
    const CommandOutcome outcome = RunCheck({"--import", input.string(), "--list", list});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err,
              "veltrane-check: 2 added, 2 skipped as duplicates (" + list.string() + ")\n");
    EXPECT_EQ(StoredIn(list),
              (std::vector<Stored>{{"http://old.example/", "mysite.example", 6, true},
                                   {"http://new.example/", "mysite.example", 12, true},
                                   {"http://old.example/", "other.example", 12, true}}));
}

TEST_F(ListTransfer, DryRunShowsWhatWouldBeAddedAndSkippedAndWritesNothing) {
    const fs::path list = ExistingList();
    const std::string before = ReadBytes(list);
    const fs::path input = CsvFile("Site,Link\n"
                                   "http://old.example/,mysite.example\n"
                                   "http://new.example/,mysite.example\n"
                                   "http://new.example/,mysite.example\n");
    const CommandOutcome outcome =
        RunCheck({"--import", input.string(), "--list", list, "--dry-run"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "line 2: skip, already in the list: http://old.example/ mysite.example\n"
                           "line 3: add http://new.example/ mysite.example\n"
                           "line 4: skip, same as line 3: http://new.example/ mysite.example\n");
    EXPECT_EQ(outcome.err, "veltrane-check: dry run, nothing written: 1 would be added, 2 "
                           "skipped as duplicates (" +
                               list.string() + ")\n");
    EXPECT_EQ(ReadBytes(list), before);
}

TEST_F(ListTransfer, DryRunCreatesNoListFile) {
    const CommandOutcome outcome =
        RunCheck({"--import", (kImportFixtures / "only_site_and_link.csv").string(), "--list",
                  ListPath(), "--dry-run"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "line 2: add http://a.example/ mysite.example\n");
    EXPECT_FALSE(fs::exists(ListPath()));
}

// Every field the list can hold in a form CSV must quote or XML must escape,
// cells a spreadsheet would take for a formula, and the edges of the
// interval.
TEST_F(ListTransfer, ExportThenImportIntoAnEmptyListGivesTheSameFileBackByteForByte) {
    const fs::path original =
        SaveList(home.root() / "original.xml",
                 {Entry(L"http://a.example/?q=1,2&r=\"x\"", L"mysite.example", 12, true),
                  Entry(L"https://b.example/\u00fcn\u00ef\u4e2d", L"<b>&amp;'x'", 0, false),
                  Entry(L"HTTP://C.example", L"=1+2", -1, true),
                  Entry(L"http://d.example/", L"'@x", 5, true),
                  Entry(L"http://a.example/?q=1,2&r=\"x\"", L"other.example", 2147483647, false)});
    const CommandOutcome exported = RunCheck({"--export", "--list", original});
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    EXPECT_EQ(exported.out,
              "Site,Link,Interval,Enabled\n"
              "\"http://a.example/?q=1,2&r=\"\"x\"\"\",mysite.example,12,YES\n"
              "https://b.example/\xc3\xbcn\xc3\xaf\xe4\xb8\xad,<b>&amp;'x',0,NO\n"
              "HTTP://C.example,'=1+2,4294967295,YES\n"
              "http://d.example/,''@x,5,YES\n"
              "\"http://a.example/?q=1,2&r=\"\"x\"\"\",other.example,2147483647,NO\n");
    const CommandOutcome imported =
        RunCheck({"--import", CsvFile(exported.out).string(), "--list", ListPath()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_EQ(ReadBytes(ListPath()), ReadBytes(original));
}

// A list from elsewhere may carry anything as its site; a spreadsheet
// opening the export must not run it.
TEST_F(ListTransfer, ExportQuotesEveryCellASpreadsheetWouldRun) {
    const fs::path list =
        SaveList(home.root() / "other.xml",
                 {Entry(L"=cmd|' /C calc'!A0", L"+1", 1, true), Entry(L"@SUM(A1)", L"-1", 1, true),
                  Entry(L"http://a.example/=", L"a=b", 1, true)});
    const CommandOutcome exported = RunCheck({"--export", "--list", list});
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    EXPECT_EQ(exported.out, "Site,Link,Interval,Enabled\n"
                            "'=cmd|' /C calc'!A0,'+1,1,YES\n"
                            "'@SUM(A1),'-1,1,YES\n"
                            "http://a.example/=,a=b,1,YES\n");
}

// Imports that run at once each check their rows against the list as they
// read it; the one that saves last used to add a second copy.
TEST_F(ListTransfer, ImportsAtOnceOfTheSameRowAddItOnce) {
    for (int round = 0; round < 3; ++round) {
        const fs::path list = home.root() / ("round" + std::to_string(round) + ".xml");
        std::vector<std::FILE*> pipes;
        for (int interval = 1; interval <= 3; ++interval) {
            const fs::path input = home.root() / ("input" + std::to_string(interval) + ".csv");
            WriteBytes(input, "Site,Link,Interval\nhttp://a.example/,mysite.example," +
                                  std::to_string(interval) + "\n");
            const std::string command = "'" VELTRANE_CHECK "' --import '" + input.string() +
                                        "' --list '" + list.string() + "' 2>/dev/null";
            pipes.push_back(::popen(command.c_str(), "r"));
        }
        for (std::FILE* pipe : pipes) {
            ASSERT_NE(pipe, nullptr);
            EXPECT_EQ(::pclose(pipe), 0);
        }
        EXPECT_EQ(StoredIn(list).size(), 1u) << "round " << round;
    }
}

// Standard input can be endless (cat /dev/zero); the bound is a parameter
// so that the test need not send a gigabyte.
TEST_F(ListTransfer, InputBeyondTheBoundIsRefused) {
    const fs::path input = CsvFile("Site,Link\n" + std::string(200, 'x') + "\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunImport(input.string(), ListPath().string(), false, out, err, 100), 2);
    EXPECT_EQ(err.str(), "veltrane-check: " + input.string() +
                             " holds more than 100 bytes, more than a list can be; nothing "
                             "imported\n");
    EXPECT_FALSE(fs::exists(ListPath()));
}

TEST_F(ListTransfer, ExportOfAMissingListFails) {
    const CommandOutcome outcome = RunCheck({"--export", "--list", ListPath()});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "veltrane-check: the list file " + ListPath().string() + " does not exist\n");
}

TEST_F(ListTransfer, ImportIntoAnUnreadableListFailsAndKeepsIt) {
    WriteBytes(ListPath(), "<Tessarins><Tessarin>");
    const CommandOutcome outcome = RunCheck(
        {"--import", (kImportFixtures / "only_site_and_link.csv").string(), "--list", ListPath()});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(ReadBytes(ListPath()), "<Tessarins><Tessarin>");
    EXPECT_EQ(FolderNames(ListPath().parent_path()), std::set<std::string>{"list.xml"});
}

// The user made the list read-only: the import is refused, saying why.
TEST_F(ListTransfer, ImportIntoAReadOnlyListFailsSayingWhyAndKeepsIt) {
    const std::string before = ReadBytes(ExistingList());
    fs::permissions(ListPath(), fs::perms::owner_read);
    const CommandOutcome outcome = RunCheck(
        {"--import", (kImportFixtures / "only_site_and_link.csv").string(), "--list", ListPath()});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.err, "veltrane-check: cannot write the list file " + ListPath().string() +
                               ": the file is read-only\n");
    EXPECT_EQ(ReadBytes(ListPath()), before);
}

TEST_F(ListTransfer, TenThousandRowsAreAddedAndASecondImportSkipsThemAll) {
    std::string csv = "Site,Link,Interval,Enabled\n";
    for (int i = 0; i < 10000; ++i)
        csv += "http://site" + std::to_string(i) + ".example/page,mysite.example," +
               std::to_string(i % 48) + "," + (i % 3 ? "YES" : "NO") + "\n";
    const fs::path input = CsvFile(csv);
    const CommandOutcome first = RunCheck({"--import", input.string(), "--list", ListPath()});
    EXPECT_EQ(first.exitStatus, 0);
    const CommandOutcome second = RunCheck({"--import", input.string(), "--list", ListPath()});
    EXPECT_EQ(second.err, "veltrane-check: 0 added, 10000 skipped as duplicates (" +
                              ListPath().string() + ")\n");
    const std::vector<Stored> stored = StoredIn(ListPath());
    ASSERT_EQ(stored.size(), 10000u);
    EXPECT_EQ(stored[9999], (Stored{"http://site9999.example/page", "mysite.example", 15, false}));
}

// The program itself, on the user's own list: standard input as the file,
// and the data folder made as the window makes it.
TEST_F(ListTransfer, ImportFromStandardInputCreatesTheUsersList) {
    const std::string command = std::string("XDG_DATA_HOME='") + home.dataHome().string() +
                                "' '" VELTRANE_CHECK "' --import - 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    const std::string csv = "site,link\r\nhttp://a.example/,mysite.example\r\n";
    std::fwrite(csv.data(), 1, csv.size(), pipe);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(StoredIn(home.dataHome() / "Veltrane" / kListFileName),
              (std::vector<Stored>{{"http://a.example/", "mysite.example", 12, true}}));
}

class HostileListExport : public ListTransfer, public testing::WithParamInterface<HostileList> {};

TEST_P(HostileListExport, IsRefusedSayingWhyOrExportedAsItsOneEntry) {
    const std::string text = GetParam().text();
    WriteBytes(ListPath(), text);
    const CommandOutcome outcome = RunCheck({"--export", "--list", ListPath()});
    if (!GetParam().refused) {
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.out,
                  "Site,Link,Interval,Enabled\nhttp://a.example/,mysite.example,12,YES\n");
        return;
    }
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "veltrane-check: cannot read the list file " + ListPath().string() +
                               ": elements are nested more than 64 deep, deeper than any list\n");
    EXPECT_EQ(ReadBytes(ListPath()), text);
    EXPECT_EQ(FolderNames(ListPath().parent_path()), std::set<std::string>{"list.xml"});
}

INSTANTIATE_TEST_SUITE_P(Files, HostileListExport, testing::ValuesIn(kHostileLists),
                         [](const testing::TestParamInfo<HostileList>& row) {
                             return std::string(row.param.name);
                         });

} // namespace

// The one rule for an entry's site and link, which the dialog, the import,
// pasted addresses and the command's --site and --link all go by.
#include "core/EntryAddresses.h"

#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Field = EntryRefusal::Field;
using Kind = EntryRefusal::Kind;

struct AddressCase {
    const char* name;
    std::string site;
    std::string link;
    // What the list keeps, when accepted; empty when refused.
    std::string keptSite;
    std::string keptLink;
    // Why, when refused.
    std::string reason = {};
    Field field = Field::Site;
    Kind kind = Kind::Bad;
    std::int32_t ownId = -1; // the entry being edited
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

AddressCase Refused(const char* name, std::string site, std::string link, std::string reason,
                    Field field, Kind kind, std::int32_t ownId = -1) {
    return {name, std::move(site), std::move(link), "", "", std::move(reason), field, kind, ownId};
}

const char kNotWeb[] = "the site is not an http or https address";
const char kControl[] = "the link holds a line break or another control character";

// The list the entries would join: rows 1 and 2.
std::vector<LinkRecord> List() {
    LinkRecord first = TestEntry({.site = L"http://a.example/", .link = L"mysite.example"});
    first.id = 1;
    LinkRecord second = TestEntry({.site = L"http://blog.example/post", .link = L"mysite.example"});
    second.id = 2;
    return {first, second};
}

class EntryAddressRule : public testing::TestWithParam<AddressCase> {};

TEST_P(EntryAddressRule, KeepsTheAddressesAsTheListHoldsThemOrSaysWhyNot) {
    const AddressCase& c = GetParam();
    const Result<EntryAddresses, EntryRefusal> read =
        ReadEntryAddresses(c.site, c.link, List(), c.ownId);
    if (c.reason.empty()) {
        ASSERT_TRUE(read) << read.Reason();
        EXPECT_EQ(read->site, c.keptSite);
        EXPECT_EQ(read->link, c.keptLink);
        return;
    }
    ASSERT_FALSE(read) << read->site << " " << read->link;
    EXPECT_EQ(read.Reason(), c.reason);
    EXPECT_EQ(read.Error().field, c.field);
    EXPECT_EQ(read.Error().kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryAddressRule,
    testing::Values(
        AddressCase{"http_site", "http://b.example/", "mysite.example", "http://b.example/",
                    "mysite.example"},
        AddressCase{"https_in_capitals_kept_as_written", "HTTPS://B.example/x", "mysite.example",
                    "HTTPS://B.example/x", "mysite.example"},
        AddressCase{"blanks_trimmed_and_http_put_in_front", " new.example/post ",
                    " mysite.example\t", "http://new.example/post", "mysite.example"},
        // It used to be kept as "http:// new.example/post".
        AddressCase{"blank_before_a_site_with_a_scheme", "  http://new.example/post",
                    "mysite.example", "http://new.example/post", "mysite.example"},
        AddressCase{"line_breaks_around_trimmed", "\r\nhttp://new.example/\n",
                    "\tmysite.example\r\n", "http://new.example/", "mysite.example"},
        AddressCase{"host_and_port_without_scheme", "new.example:8080/", "mysite.example",
                    "http://new.example:8080/", "mysite.example"},
        AddressCase{"any_page_link", "http://b.example/", "mysite.example/*", "http://b.example/",
                    "mysite.example/*"},
        AddressCase{"any_page_link_with_scheme", "http://b.example/", " https://mysite.example/* ",
                    "http://b.example/", "https://mysite.example/*"},
        AddressCase{"link_of_any_scheme", "http://b.example/", "mailto:me@mysite.example",
                    "http://b.example/", "mailto:me@mysite.example"},
        AddressCase{"non_ascii_text", "http://b.example/\xc3\xbc", "caf\xc3\xa9.example",
                    "http://b.example/\xc3\xbc", "caf\xc3\xa9.example"},
        Refused("ftp_site", "ftp://x", "mysite.example", kNotWeb, Field::Site, Kind::Bad),
        Refused("file_site", "file:///etc/passwd", "mysite.example", kNotWeb, Field::Site,
                Kind::Bad),
        Refused("mail_address_as_site", "mailto:a@b", "mysite.example", kNotWeb, Field::Site,
                Kind::Bad),
        Refused("script_as_site", "javascript:alert(1)", "mysite.example", kNotWeb, Field::Site,
                Kind::Bad),
        Refused("blank_after_the_scheme", "http:// new.example/p", "mysite.example", kNotWeb,
                Field::Site, Kind::Bad),
        Refused("blank_inside_the_path", "http://new.example/a page", "mysite.example", kNotWeb,
                Field::Site, Kind::Bad),
        Refused("no_host", "https://", "mysite.example", kNotWeb, Field::Site, Kind::Bad),
        Refused("control_character_in_the_site", "http://new.example/\x01", "mysite.example",
                kNotWeb, Field::Site, Kind::Bad),
        Refused("empty_site", "", "mysite.example", "no site", Field::Site, Kind::Missing),
        Refused("blank_site", " \t ", "mysite.example", "no site", Field::Site, Kind::Missing),
        Refused("both_empty_names_the_site_first", "", "", "no site", Field::Site, Kind::Missing),
        Refused("empty_link", "http://new.example/", "", "no link", Field::Link, Kind::Missing),
        Refused("blank_link", "http://new.example/", "  ", "no link", Field::Link, Kind::Missing),
        Refused("line_break_inside_the_link", "http://new.example/", "my\nsite.example", kControl,
                Field::Link, Kind::Bad),
        Refused("delete_character_in_the_link", "http://new.example/", "my\x7fsite.example",
                kControl, Field::Link, Kind::Bad),
        Refused("site_not_utf8", "http://new.example/caf\xe9", "mysite.example",
                "the text is not UTF-8", Field::Site, Kind::Bad),
        Refused("link_not_utf8", "http://new.example/", "caf\xe9.example", "the text is not UTF-8",
                Field::Link, Kind::Bad),
        // The list holds http://blog.example/post with mysite.example as row 2.
        Refused("same_site_and_link_as_a_row", "http://blog.example/post", "mysite.example",
                "the site and link are already in the list as row 2", Field::Site, Kind::Repeated),
        Refused("same_once_trimmed_and_completed", " blog.example/post ", "mysite.example ",
                "the site and link are already in the list as row 2", Field::Site, Kind::Repeated),
        Refused("same_as_another_row_than_the_one_edited", "http://blog.example/post",
                "mysite.example", "the site and link are already in the list as row 2", Field::Site,
                Kind::Repeated, 1),
        AddressCase{"same_as_the_row_edited", "http://blog.example/post", "mysite.example",
                    "http://blog.example/post", "mysite.example", "", Field::Site, Kind::Bad, 2},
        AddressCase{"same_site_other_link", "http://blog.example/post", "other.example",
                    "http://blog.example/post", "other.example"},
        // Only an exact repeat is refused: a host in other letters may be
        // another entry the user wants.
        AddressCase{"same_site_in_other_letters", "http://Blog.example/post", "mysite.example",
                    "http://Blog.example/post", "mysite.example"}),
    [](const testing::TestParamInfo<AddressCase>& row) { return std::string(row.param.name); });

} // namespace

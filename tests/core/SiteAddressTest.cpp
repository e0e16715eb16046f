#include "core/SiteAddress.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* name;
    const char* typed;
    const char* read; // what the entry keeps
};

class SiteAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(SiteAddressTest, GetsHttpInFrontOnlyWithoutAScheme) {
    EXPECT_EQ(WithDefaultScheme(GetParam().typed), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SiteAddressTest,
    testing::Values(
        AddressCase{"host_and_path", "blog.example/post", "http://blog.example/post"},
        AddressCase{"host_and_port", "blog.example:8080/", "http://blog.example:8080/"},
        AddressCase{"http", "http://blog.example/", "http://blog.example/"},
        AddressCase{"https_upper_case", "HTTPS://blog.example/", "HTTPS://blog.example/"},
        AddressCase{"other_scheme_kept_for_the_rules_to_refuse", "ftp://a.example/",
                    "ftp://a.example/"},
        AddressCase{"blank_before_the_scheme", " http://a.example/", " http://a.example/"},
        AddressCase{"scheme_like_text_in_the_path", "a.example/go?to=http://b.example/",
                    "http://a.example/go?to=http://b.example/"},
        AddressCase{"digit_first_is_no_scheme", "1a://x", "http://1a://x"},
        AddressCase{"scheme_without_slashes", "mailto:me", "mailto:me"},
        AddressCase{"host_with_port_only", "localhost:8080", "http://localhost:8080"},
        AddressCase{"empty_stays_empty", "", ""}),
    [](const testing::TestParamInfo<AddressCase>& row) { return std::string(row.param.name); });

struct SiteLinkCase {
    const char* name;
    const char* site;
    const char* link;
};

class LinkForSiteTest : public testing::TestWithParam<SiteLinkCase> {};

TEST_P(LinkForSiteTest, NamesAnyPageOfASiteGivenWithoutAPath) {
    EXPECT_EQ(LinkForSite(GetParam().site), GetParam().link);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, LinkForSiteTest,
    testing::Values(
        SiteLinkCase{"host", "mysite.example", "mysite.example/*"},
        SiteLinkCase{"host_and_slash", "mysite.example/", "mysite.example/*"},
        SiteLinkCase{"scheme_and_host", "https://mysite.example/", "https://mysite.example/*"},
        SiteLinkCase{"www_and_port", "www.mysite.example:8080", "www.mysite.example:8080/*"},
        SiteLinkCase{"blanks_around", "  mysite.example\t", "mysite.example/*"},
        SiteLinkCase{"any_page_already", "mysite.example/*", "mysite.example/*"},
        SiteLinkCase{"a_folder", "mysite.example/blog/", "mysite.example/blog/"},
        SiteLinkCase{"a_page", "https://mysite.example/a", "https://mysite.example/a"},
        SiteLinkCase{"a_query", "mysite.example?x=1", "mysite.example?x=1"},
        SiteLinkCase{"empty", "", ""}),
    [](const testing::TestParamInfo<SiteLinkCase>& row) { return std::string(row.param.name); });

} // namespace

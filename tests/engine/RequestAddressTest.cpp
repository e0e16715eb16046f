// What the fetcher asks for, whatever the locale: a browser's escapes and
// punycode.
#include "engine/RequestAddress.h"
#include "engine/PageAddress.h"

#include <gtest/gtest.h>

namespace {

struct RequestCase {
    const char* name;
    const char* address;
    const char* request;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestTable : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestTable, IsWhatABrowserSends) {
    EXPECT_EQ(RequestAddress(GetParam().address), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTable,
    testing::Values(RequestCase{"ascii_unchanged", "https://mysite.example/a?b=c#d",
                                "https://mysite.example/a?b=c#d"},
                    RequestCase{"non_ascii_path",
                                "http://mysite.example/b\xC3\xBC"
                                "cher",
                                "http://mysite.example/b%C3%BCcher"},
                    RequestCase{"non_ascii_query", "http://mysite.example/?q=\xC3\xA9t\xC3\xA9",
                                "http://mysite.example/?q=%C3%A9t%C3%A9"},
                    RequestCase{"blank_in_a_path", "http://mysite.example/my page",
                                "http://mysite.example/my%20page"},
                    RequestCase{"escapes_kept", "http://mysite.example/a%2Fb%20c",
                                "http://mysite.example/a%2Fb%20c"},
                    RequestCase{"international_host",
                                "http://b\xC3\xBC"
                                "cher.example/",
                                "http://xn--bcher-kva.example/"},
                    RequestCase{"international_host_with_port_and_user",
                                "http://me@b\xC3\xBC"
                                "cher.example:8080/x",
                                "http://me@xn--bcher-kva.example:8080/x"},
                    RequestCase{"ipv6_literal", "http://[::1]:8080/p", "http://[::1]:8080/p"}),
    [](const testing::TestParamInfo<RequestCase>& row) { return std::string(row.param.name); });

// A Location or canonical href, resolved against the page that sent it.
struct ResolveCase {
    const char* name;
    const char* base;
    const char* reference;
    std::optional<std::string> resolved;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << c.name;
}

class ResolveTable : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTable, LeadsWhereABrowserGoes) {
    EXPECT_EQ(ResolvedAddress(GetParam().base, GetParam().reference), GetParam().resolved);
}

constexpr const char* kBase = "http://h.example/dir/page?q=1#top";

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTable,
    testing::Values(
        ResolveCase{"blank_in_a_location", kBase, "my page", "http://h.example/dir/my%20page"},
        ResolveCase{"raw_utf8", kBase,
                    "/b\xC3\xBC"
                    "cher",
                    "http://h.example/b%C3%BCcher"},
        ResolveCase{"blanks_tabs_and_line_breaks", kBase, " \t/a\tb\nc \n", "http://h.example/abc"},
        ResolveCase{"backslashes", kBase, "\\\\other.example\\x", "http://other.example/x"},
        ResolveCase{"fragment_alone", kBase, "#main", "http://h.example/dir/page?q=1#main"},
        ResolveCase{"nothing", kBase, "", "http://h.example/dir/page?q=1"},
        ResolveCase{"scheme_then_a_path", kBase, "http:other", "http://h.example/dir/other"},
        ResolveCase{"other_special_scheme", kBase, "https:other.example/x",
                    "https://other.example/x"},
        ResolveCase{"dot_segments_escaped", kBase, "/a/%2e%2E/b/./c", "http://h.example/b/c"},
        ResolveCase{"host_in_capitals_default_port", kBase, "HTTPS://Other.Example:443/",
                    "https://other.example/"},
        ResolveCase{"ipv4_in_hex", kBase, "http://0x7f.1/", "http://127.0.0.1/"},
        ResolveCase{"international_host", kBase,
                    "//B\xC3\xBC"
                    "cher.example/",
                    "http://xn--bcher-kva.example/"},
        ResolveCase{"another_scheme", kBase, "ftp://h.example/file", std::nullopt},
        ResolveCase{"script", kBase, "javascript:alert(1)", std::nullopt},
        ResolveCase{"blank_in_a_host", kBase, "http://exa mple/", std::nullopt},
        ResolveCase{"ipv4_out_of_range", kBase, "http://256.1.1.1/", std::nullopt},
        ResolveCase{"site_address_alone", "", "HTTP://Mysite.Example:80/a b",
                    "http://mysite.example/a%20b"}),
    [](const testing::TestParamInfo<ResolveCase>& row) { return std::string(row.param.name); });

// A canonical link names another page only when no spelling of the page's
// own address would do.
struct CanonicalCase {
    const char* name;
    const char* href;
    std::optional<std::string> elsewhere;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) {
    *os << c.name;
}

class CanonicalTable : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalTable, IsElsewhereOnlyForAnotherPage) {
    EXPECT_EQ(CanonicalElsewhere(GetParam().href, "http://h.example/caf%C3%A9/page"),
              GetParam().elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalTable,
    testing::Values(
        CanonicalCase{"fragment_alone", "#main", std::nullopt},
        CanonicalCase{"escapes_in_lower_case", "/caf%c3%a9/page", std::nullopt},
        CanonicalCase{"raw_utf8", "/caf\xC3\xA9/page", std::nullopt},
        CanonicalCase{"tab_and_line_break_inside", "/caf%C3%A9/\tpa\nge", std::nullopt},
        CanonicalCase{"default_port_and_host_case", "HTTP://H.example:80/caf%C3%A9/page",
                      std::nullopt},
        CanonicalCase{"another_page", "/caf%C3%A9/other", "http://h.example/caf%C3%A9/other"},
        CanonicalCase{"another_host", "https://mirror.example/a#x", "https://mirror.example/a"}),
    [](const testing::TestParamInfo<CanonicalCase>& row) { return std::string(row.param.name); });

} // namespace

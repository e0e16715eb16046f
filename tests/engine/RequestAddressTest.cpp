// What the fetcher asks for, whatever the locale: a browser's escapes and
// punycode.
#include "engine/RequestAddress.h"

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

} // namespace

/*
 * Checks which addresses count as http, first in the parser alone and then through a real
 * download. The table feeds strings to ParseHttpAddress and compares the kind and, for http rows,
 * the url to fetch. The last test sends similar strings through PageFetcher to a loopback server
 * that counts requests, so a refusal is proved by the count staying at zero as well as by the
 * reported ending.
 */
#include "engine/HttpAddress.h"
#include "engine/PageFetcher.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using Kind = HttpAddress::Kind;

struct AddressCase {
    const char* name;
    std::string address;
    Kind kind;
    std::string url; // what is fetched, for an http address
};

class HttpAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(HttpAddressTest, SchemeIsReadNotGuessed) {
    const HttpAddress parsed = ParseHttpAddress(GetParam().address);
    EXPECT_EQ(parsed.kind, GetParam().kind);
    // The url is compared for Http rows alone; the other rows promise nothing about what the
    // parser leaves there.
    if (GetParam().kind == Kind::Http) {
        EXPECT_EQ(parsed.url, GetParam().url);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HttpAddressTest,
    testing::Values(
        AddressCase{"Http", "http://example.org/a", Kind::Http, "http://example.org/a"},
        AddressCase{"HttpsInCapitals", "HTTPS://example.org/", Kind::Http, "HTTPS://example.org/"},
        AddressCase{"NoScheme", "example.org/a", Kind::Http, "http://example.org/a"},
        AddressCase{"NoSchemeWithPort", "example.org:8080/a", Kind::Http,
                    "http://example.org:8080/a"},
        AddressCase{"NoSchemeWithPortOnly", "localhost:8080", Kind::Http, "http://localhost:8080"},
        AddressCase{"NoSchemeWithUser", "user@example.org/", Kind::Http,
                    "http://user@example.org/"},
        AddressCase{"FileAsUserName", "file:secret@127.0.0.1:18081/ok.html", Kind::Refused, ""},
        AddressCase{"FileUrl", "file:///etc/passwd", Kind::Refused, ""},
        AddressCase{"Mailto", "mailto:admin@host", Kind::Refused, ""},
        AddressCase{"Urn", "urn:x@host/", Kind::Refused, ""},
        AddressCase{"Javascript", "javascript:alert@host/", Kind::Refused, ""},
        AddressCase{"Gopher", "gopher://127.0.0.1/", Kind::Refused, ""},
        AddressCase{"Ftp", "ftp://example.org/", Kind::Refused, ""},
        AddressCase{"NotAnAddress", "http://exa mple.org/", Kind::Malformed, ""},
        AddressCase{"Empty", "", Kind::Malformed, ""}),
    [](const testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

// libcurl, left to guess, took "file:secret" for a user name and fetched
// the page over http with the secret in an Authorization header.
TEST(PageFetcherAddress, OtherSchemeBeforeAnAtSignReachesNothing) {
    LoopbackServer server;
    // Atomic because the handler runs on a server thread while the test reads the count.
    std::atomic<int> requests{0};
    server.server().Get("/ok.html", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("<p>ok</p>", "text/html");
    });
    server.Start();
    const std::wstring hostAndPath = L"127.0.0.1:" + std::to_wstring(server.port()) + L"/ok.html";
    PageFetcher fetcher;
    for (const std::wstring scheme : {L"file:secret@", L"mailto:admin@", L"urn:x@"}) {
        const FetchResult page = fetcher.Download(scheme + hostAndPath);
        EXPECT_EQ(page.ending, TransferEnding::RefusedScheme);
        EXPECT_EQ(page.httpCode, 0);
    }
    EXPECT_EQ(requests, 0);
    // The same host and path without a prefix must arrive, which shows that the zero count came
    // from the refusals and not from an unreachable server.
    const FetchResult schemeLess = fetcher.Download(hostAndPath);
    EXPECT_EQ(schemeLess.ending, TransferEnding::Complete);
    EXPECT_EQ(schemeLess.body, "<p>ok</p>");
    // The space in the host makes this malformed, which ends as Failed with an error text, unlike
    // a refused scheme.
    const FetchResult malformed = fetcher.Download(L"http://exa mple.org/");
    EXPECT_EQ(malformed.ending, TransferEnding::Failed);
    EXPECT_FALSE(malformed.error.empty());
}

} // namespace

#include "core/TextConversion.h"
#include "engine/LinkManager.h"
#include "engine/PageFetcher.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawTcpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The real size limit, so the memory cases meet the cap the program uses;
// short stall and transfer limits, so those cases end in seconds, not
// minutes.
const FetchLimits kLimits{.stallTime = 1s, .transferTime = 3s};

const std::string kAnchor = R"(<html><body><a href="http://mysite.example/">home</a>)";

// How long a server may keep a connection open doing nothing, and how much
// an endless body may send, before it gives up on its own.
constexpr auto kLongestHold = 20s;
constexpr std::size_t kEndlessChunk = 64 * 1024;
constexpr std::size_t kEndlessChunks = 16 * 1024; // 1 GiB

std::string Head(const std::string& status, const std::string& fields = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nConnection: close\r\n" + fields +
           "\r\n";
}

std::string WithLength(const std::string& body, const std::string& status = "200 OK") {
    return Head(status, "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

void ResetMidBody(RawConnection& c) {
    if (c.ReadRequestHead() &&
        c.Send(Head("200 OK", "Content-Length: 1000000\r\n") + kAnchor + std::string(4000, 'x')))
        c.Reset();
}

void StallAfterHeaders(RawConnection& c) {
    if (c.ReadRequestHead() && c.Send(Head("200 OK", "Content-Length: 5000\r\n")))
        c.Hold(kLongestHold);
}

void EndlessBody(RawConnection& c) {
    if (!c.ReadRequestHead() || !c.Send(Head("200 OK") + kAnchor))
        return;
    const std::string chunk(kEndlessChunk, ' ');
    for (std::size_t i = 0; i < kEndlessChunks && c.Send(chunk); ++i) {
    }
}

void HugeLengthShortBody(RawConnection& c) {
    if (c.ReadRequestHead())
        c.Send(Head("200 OK", "Content-Length: 1073741824\r\n") + kAnchor);
}

// Sent piece by piece, so the server has no pause before its first byte
// that the fetcher could take for a stall.
void LongAttributeValue(RawConnection& c) {
    const std::string start = kAnchor + "<div title=\"";
    const std::string end = "\">x</div>";
    const std::string chunk(kEndlessChunk, 'a');
    constexpr std::size_t chunks = (30u << 20) / kEndlessChunk;
    const std::size_t length = start.size() + chunks * chunk.size() + end.size();
    if (!c.ReadRequestHead() ||
        !c.Send(Head("200 OK", "Content-Length: " + std::to_string(length) + "\r\n") + start))
        return;
    for (std::size_t i = 0; i < chunks; ++i)
        if (!c.Send(chunk))
            return;
    c.Send(end);
}

void InvalidUtf8AndNul(RawConnection& c) {
    const std::string body = "<html><body><p>\xff\xfe\xc0\xaf\xed\xa0\x80 \x80\x80</p>"
                             R"(<a href="http://mysite.example/">h)"
                             "\xc3\x28"
                             "</a>" +
                             std::string(1, '\0') + "<p>after the zero byte</p>";
    if (c.ReadRequestHead())
        c.Send(WithLength(body));
}

// A zero byte does not end the page: a browser reads on, and so does the check.
void AnchorAfterNul(RawConnection& c) {
    if (c.ReadRequestHead())
        c.Send(WithLength("<html><body><p>x</p>" + std::string(1, '\0') + kAnchor));
}

void RedirectToItself(RawConnection& c) {
    const std::string body = kAnchor + "moved";
    if (c.ReadRequestHead())
        c.Send(Head("302 Found",
                    "Location: /loop\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
               body);
}

void StallBeforeAnswering(RawConnection& c) {
    if (c.ReadRequestHead())
        c.Hold(kLongestHold);
}

// One byte now and then: never a stall, but the page never ends either.
void Trickle(RawConnection& c, const std::string& start) {
    if (!c.ReadRequestHead() || !c.Send(start))
        return;
    for (auto waited = 0ms; waited < kLongestHold && !c.Stopping(); waited += 300ms) {
        std::this_thread::sleep_for(300ms);
        if (!c.Send(" "))
            return;
    }
}

void TrickleAfterTheAnchor(RawConnection& c) {
    Trickle(c, Head("200 OK") + kAnchor);
}

void TrickleTheHeaders(RawConnection& c) {
    Trickle(c, "HTTP/1.1 200 OK\r\nX-Padding: ");
}

void NotFoundWithoutTheLink(RawConnection& c) {
    if (c.ReadRequestHead())
        c.Send(WithLength("<html><body><p>No such page</p>", "404 Not Found"));
}

void NotFoundWithTheLink(RawConnection& c) {
    if (c.ReadRequestHead())
        c.Send(WithLength(kAnchor, "404 Not Found"));
}

void UnavailableWithoutTheLink(RawConnection& c) {
    if (c.ReadRequestHead())
        c.Send(WithLength("<html><body><p>Try later</p>", "503 Service Unavailable"));
}

// Whatever reaches a TLS client here is not a handshake.
void PlainTextOnTlsPort(RawConnection& c) {
    c.Send(WithLength(kAnchor));
    c.Hold(1s);
}

struct FaultCase {
    std::string name;
    RawTcpServer::Handler serve;
    std::string scheme;
    TransferEnding ending;
    LinkStatus verdict; // what arrived before the fault is the page
    FetchLimits limits = kLimits;
};

// The handshake's bytes are not a page's: on a busy machine a short stall
// limit could end the transfer before the handshake fails, and the fault
// under test is the failure.
const FetchLimits kRoomForTheHandshake{.stallTime = 30s, .transferTime = 60s};

const std::vector<FaultCase> kFaults = {
    {"reset_in_the_middle_of_the_body", ResetMidBody, "http", TransferEnding::Failed,
     LinkStatus::Ok},
    {"stall_after_the_headers", StallAfterHeaders, "http", TransferEnding::Stalled,
     LinkStatus::NotFound},
    {"stall_before_answering", StallBeforeAnswering, "http", TransferEnding::Stalled,
     LinkStatus::ServerError},
    {"trickle_after_the_anchor", TrickleAfterTheAnchor, "http", TransferEnding::TimedOut,
     LinkStatus::Ok},
    // Header bytes are not body progress, so the stall limit ends this one.
    {"trickle_of_headers", TrickleTheHeaders, "http", TransferEnding::Stalled,
     LinkStatus::NotFound},
    {"not_found_without_the_link", NotFoundWithoutTheLink, "http", TransferEnding::Complete,
     LinkStatus::HttpError},
    {"not_found_with_the_link", NotFoundWithTheLink, "http", TransferEnding::Complete,
     LinkStatus::Ok},
    {"unavailable_without_the_link", UnavailableWithoutTheLink, "http", TransferEnding::Complete,
     LinkStatus::HttpError},
    {"body_that_never_ends", EndlessBody, "http", TransferEnding::TooLarge, LinkStatus::Ok},
    {"one_gigabyte_length_with_a_short_body", HugeLengthShortBody, "http", TransferEnding::Failed,
     LinkStatus::Ok},
    {"thirty_mib_attribute_value", LongAttributeValue, "http", TransferEnding::Complete,
     LinkStatus::Ok},
    {"invalid_utf8_and_a_zero_byte", InvalidUtf8AndNul, "http", TransferEnding::Complete,
     LinkStatus::Ok},
    {"anchor_only_after_a_zero_byte", AnchorAfterNul, "http", TransferEnding::Complete,
     LinkStatus::Ok},
    {"redirect_to_itself", RedirectToItself, "http", TransferEnding::TooManyRedirects,
     LinkStatus::HttpError},
    {"tls_port_speaking_plain_text", PlainTextOnTlsPort, "https", TransferEnding::Failed,
     LinkStatus::ServerError, kRoomForTheHandshake},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

class NetworkFault : public testing::TestWithParam<FaultCase> {};

TEST_P(NetworkFault, FetchEndsWithinTheLimits) {
    RawTcpServer server(GetParam().serve);
    PageFetcher fetcher(GetParam().limits);
    const FetchResult page = fetcher.Download(server.WideUrl(GetParam().scheme, "/loop"));
    EXPECT_EQ(page.ending, GetParam().ending) << "curl code " << page.curlCode;
    EXPECT_LE(page.body.size(), GetParam().limits.maxBodyBytes);
    // A redirect back to an address already fetched is a loop at once, so
    // one request is all a loop gets.
    EXPECT_EQ(server.Connections(), 1);
}

// Each answer a redirect to the next hop whose few bytes come slowly: every
// hop keeps within the transfer limit, the whole chain does not.
TEST(NetworkFault, TransferLimitCoversEveryRedirectOfADownload) {
    constexpr int kHops = 5;
    int served = 0; // only the server's thread counts
    RawTcpServer server([&served](RawConnection& c) {
        if (!c.ReadRequestHead())
            return;
        if (++served > kHops) {
            c.Send(WithLength(kAnchor));
            return;
        }
        const std::string body = "moved";
        const std::string fields = "Location: /hop" + std::to_string(served) +
                                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        if (!c.Send(Head("302 Found", fields)))
            return;
        for (const char byte : body) {
            std::this_thread::sleep_for(100ms);
            if (!c.Send(std::string(1, byte)))
                return;
        }
    });
    PageFetcher fetcher(FetchLimits{.stallTime = 5s, .transferTime = 1s});
    const FetchResult page = fetcher.Download(server.WideUrl("http", "/hop0"));
    EXPECT_EQ(page.ending, TransferEnding::TimedOut);
    EXPECT_LT(page.redirects.size(), std::size_t{kHops});
}

// Tells a test when the worker has announced a number of checks.
class CheckCounter final : public ILinkObserver {
public:
    void LinkChecked(const LinkRecord&) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock lock(m_mutex);
        // Generous: the big pages take a while to parse under the sanitizers.
        return m_changed.wait_for(lock, 180s, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// The worker judges what arrived and goes on with the next entry.
TEST_P(NetworkFault, WorkerGivesAVerdictAndChecksTheNextEntry) {
    RawTcpServer faulty(GetParam().serve);
    LoopbackServer good;
    good.Page("/ok", kAnchor);
    good.Start();

    CLinkManager registry(GetParam().limits);
    CheckCounter counter;
    registry.SetObserver(&counter);
    LinkRecord entry;
    entry.linkUrl = L"mysite.example";
    entry.id = 1;
    entry.siteUrl = faulty.WideUrl(GetParam().scheme, "/loop");
    registry.AddLink(entry);
    entry.id = 2;
    entry.siteUrl = good.WideUrl("/ok");
    registry.AddLink(entry);

    registry.RefreshAll();
    const bool bothChecked = counter.WaitFor(2);
    registry.Stop();
    registry.SetObserver(nullptr);

    ASSERT_TRUE(bothChecked);
    EXPECT_EQ(registry.GetLink(1).status, GetParam().verdict);
    EXPECT_EQ(registry.GetLink(2).status, LinkStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkFault, testing::ValuesIn(kFaults), CaseName);

// Addresses that are not fetched at all: a list may come from anywhere, and
// these would read local files or send bytes to local services. The
// listener stands for such a service and must see no connection.
struct RefusedCase {
    std::string name;
    std::string url; // PORT stands for the listener's port, FIFO for a named pipe
};

class RefusedAddress : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedAddress, IsAServerErrorWithNothingContacted) {
    RawTcpServer listener([](RawConnection& c) { c.Send(WithLength(kAnchor)); });
    // Reading a named pipe would block until someone writes to it.
    const std::string fifo = testing::TempDir() + "veltrane-fifo-" + GetParam().name;
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string url = GetParam().url;
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"PORT", std::to_string(listener.port())},
          {"FIFO", fifo}})
        if (const auto at = url.find(token); at != std::string::npos)
            url.replace(at, token.size(), value);

    CLinkManager registry(kLimits);
    LinkRecord entry;
    entry.siteUrl = FromUtf8(url);
    entry.linkUrl = L"mysite.example";
    ASSERT_TRUE(registry.CheckLink(entry));
    ::unlink(fifo.c_str());
    EXPECT_EQ(entry.status, LinkStatus::ServerError);
    EXPECT_EQ(listener.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, RefusedAddress,
    testing::Values(RefusedCase{"file", "file:///etc/passwd"},
                    RefusedCase{"file_naming_a_fifo", "file://FIFO"},
                    RefusedCase{"gopher", "gopher://127.0.0.1:PORT/_SET%20x%201"},
                    RefusedCase{"ftp", "ftp://127.0.0.1:PORT/"},
                    RefusedCase{"dict", "dict://127.0.0.1:PORT/d:x"},
                    RefusedCase{"telnet", "telnet://127.0.0.1:PORT"},
                    RefusedCase{"ldap", "ldap://127.0.0.1:PORT/"},
                    RefusedCase{"imap", "imap://127.0.0.1:PORT/"},
                    RefusedCase{"smtp", "smtp://127.0.0.1:PORT/"},
                    RefusedCase{"scheme_in_capitals", "FILE:///etc/passwd"},
                    RefusedCase{"empty", ""}),
    [](const testing::TestParamInfo<RefusedCase>& row) { return row.param.name; });

// Failures before any answer say nothing about the link: a closed port, a
// name that does not resolve, and an https server whose certificate no
// authority signed, whose page would otherwise give OK.
TEST(Unreachable, ClosedPortUnknownNameAndUntrustedCertificateAreServerErrors) {
    LoopbackServer untrusted(LoopbackServer::TlsFiles{ROBUSTNESS_FIXTURES "/untrusted-cert.pem",
                                                      ROBUSTNESS_FIXTURES "/untrusted-key.pem"});
    ASSERT_TRUE(untrusted.server().is_valid());
    untrusted.Page("/", kAnchor);
    untrusted.Start();

    CLinkManager registry(kLimits);
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/",
                                   std::string("http://x.invalid/"), untrusted.Url("/")}) {
        LinkRecord entry;
        entry.siteUrl = FromUtf8(url);
        entry.linkUrl = L"mysite.example";
        ASSERT_TRUE(registry.CheckLink(entry));
        EXPECT_EQ(entry.status, LinkStatus::ServerError) << url;
    }
}

} // namespace

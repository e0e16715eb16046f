#include "engine/PageFetcher.h"
#include "core/Version.h"
#include "engine/JudgePage.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawTcpServer.h"
#include "tests/support/StallingPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class PageFetcherTest : public testing::Test {
protected:
    void SetUp() override {
        m_server.Page("/first", "<p>first page</p>");
        m_server.Page("/second", "<p>second</p>");
        m_server.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/first");
            res.set_content("<a href=\"http://example.org/\">moved</a>", "text/html");
        });
        m_server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<p>no such page</p>", "text/html");
        });
        m_server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100'000, 'x'), "text/html");
        });
        m_server.Start();
    }
    LoopbackServer m_server;
    StallingPage m_stall{m_server, "/stall", {.head = "<p>", .tick = 0ms, .limit = 3s}};
};

// The page "<html><body><a href="http://example.org/">home</a></body></html>"
// compressed with gzip.
const std::string
    kGzipPage("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\xc9\x28\xc9\xcd\xb1\xb3\x49\xca\x4f\xa9"
              "\xb4\xb3\x49\x54\xc8\x28\x4a\x4d\xb3\x55\xca\x28\x29\x29\xb0\xd2\xd7\x4f\xad\x48\xcc"
              "\x2d\xc8\x49\xd5\xcb\x2f\x4a\xd7\x57\xb2\xcb\xc8\xcf\x4d\xb5\xd1\x4f\xb4\xb3\xd1\x87"
              "\x28\xd6\x07\xeb\x04\x00\xde\xed\x39\x39\x40\x00\x00\x00",
              77);

TEST(PageFetcher, CompressedPageArrivesDecodedAndTheRequestNamesTheProgram) {
    LoopbackServer server;
    // The server's thread hands the headers over through the socket, which
    // ThreadSanitizer cannot see in the uninstrumented server library.
    std::mutex seen;
    std::string userAgent, acceptEncoding;
    server.server().Get("/gzip", [&](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard lock(seen);
        userAgent = req.get_header_value("User-Agent");
        acceptEncoding = req.get_header_value("Accept-Encoding");
        res.set_header("Content-Encoding", "gzip");
        res.set_content(kGzipPage, "text/html");
    });
    server.Start();
    PageFetcher fetcher;
    const FetchResult page = fetcher.Download(server.WideUrl("/gzip"));
    EXPECT_EQ(page.ending, TransferEnding::Complete);
    EXPECT_EQ(page.body, R"(<html><body><a href="http://example.org/">home</a></body></html>)");
    const std::lock_guard lock(seen);
    EXPECT_EQ(userAgent, "Veltrane/" VELTRANE_VERSION " (+https://www.veltrane.example/)");
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos) << acceptEncoding;
}

TEST_F(PageFetcherTest, SecondDownloadHoldsOnlyTheSecondPage) {
    PageFetcher fetcher;
    EXPECT_EQ(fetcher.Download(m_server.WideUrl("/first")).body, "<p>first page</p>");
    const FetchResult second = fetcher.Download(m_server.WideUrl("/second"));
    EXPECT_EQ(second.body, "<p>second</p>");
    EXPECT_EQ(second.ending, TransferEnding::Complete);
    EXPECT_EQ(second.httpCode, 200);
}

TEST_F(PageFetcherTest, RedirectIsFollowedAndItsBodyIsNotThePage) {
    PageFetcher fetcher;
    const FetchResult page = fetcher.Download(m_server.WideUrl("/moved"));
    EXPECT_EQ(page.httpCode, 200);
    EXPECT_EQ(page.body, "<p>first page</p>");
    EXPECT_EQ(page.redirects, (std::vector<Redirect>{{301, m_server.Url("/first")}}));
    EXPECT_EQ(page.finalUrl, m_server.Url("/first"));
}

TEST_F(PageFetcherTest, ErrorPageBodyIsKept) {
    PageFetcher fetcher;
    const FetchResult page = fetcher.Download(m_server.WideUrl("/missing"));
    EXPECT_EQ(page.httpCode, 404);
    EXPECT_EQ(page.body, "<p>no such page</p>");
}

TEST(PageFetcher, UnreachablePortGivesAnEmptyFailedResult) {
    const int port = ClosedLoopbackPort();
    PageFetcher fetcher;
    const FetchResult page = fetcher.Download(L"http://127.0.0.1:" + std::to_wstring(port) + L"/");
    EXPECT_TRUE(page.body.empty());
    EXPECT_EQ(page.ending, TransferEnding::Failed);
}

TEST(PageFetcher, KeepsTheRobotsHeadersOfTheAnswer) {
    LoopbackServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Robots-Tag", "noindex");
        res.set_header("x-robots-tag", "otherbot: nofollow ");
        res.set_header("X-Robots-Tagged", "nofollow");
        res.set_content("<p>page</p>", "text/html");
    });
    server.Start();
    PageFetcher fetcher;
    const FetchResult page = fetcher.Download(server.WideUrl("/"));
    EXPECT_EQ(page.robotsTags, (std::vector<std::string>{"noindex", "otherbot: nofollow"}));
    EXPECT_EQ(page.error, "");
}

// The charset the answer names is the page's encoding: a Latin-1 page's
// anchor text reads as its visitors read it.
TEST(PageFetcher, KeepsTheContentTypeTheJudgementDecodesThePageBy) {
    LoopbackServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p><a href=\"http://example.org/\">caf\xE9</a></p>",
                        "text/html; charset=ISO-8859-1");
    });
    server.Start();
    PageFetcher fetcher;
    const FetchResult page = fetcher.Download(server.WideUrl("/"));
    EXPECT_EQ(page.contentType, "text/html; charset=ISO-8859-1");
    const PageJudgement judgement = JudgePage(page, L"http://example.org/");
    EXPECT_EQ(judgement.status, LinkStatus::Ok);
    ASSERT_TRUE(judgement.evidence.anchor);
    EXPECT_EQ(judgement.evidence.anchor->text, "caf\u00e9");
}

TEST(PageFetcher, FailureSaysWhyAndRefusedSchemesAreToldApart) {
    const int port = ClosedLoopbackPort();
    PageFetcher fetcher;
    const FetchResult refused =
        fetcher.Download(L"http://127.0.0.1:" + std::to_wstring(port) + L"/");
    EXPECT_EQ(refused.ending, TransferEnding::Failed);
    EXPECT_FALSE(refused.error.empty());
    const FetchResult file = fetcher.Download(L"file:///etc/hostname");
    EXPECT_EQ(file.ending, TransferEnding::RefusedScheme);
    EXPECT_TRUE(file.body.empty());
}

TEST_F(PageFetcherTest, BodyIsCutAtTheSizeLimit) {
    PageFetcher fetcher({.maxBodyBytes = 1000});
    const FetchResult page = fetcher.Download(m_server.WideUrl("/big"));
    EXPECT_EQ(page.body, std::string(1000, 'x'));
    EXPECT_EQ(page.ending, TransferEnding::TooLarge);
}

TEST_F(PageFetcherTest, StalledTransferIsAbandonedKeepingWhatArrived) {
    PageFetcher fetcher({.stallTime = 300ms});
    const FetchResult page = fetcher.Download(m_server.WideUrl("/stall"));
    EXPECT_EQ(page.ending, TransferEnding::Stalled);
    EXPECT_EQ(page.body, "<p>");
}

TEST_F(PageFetcherTest, AbortEndsARunningTransferAndLaterOnesUntilReset) {
    PageFetcher fetcher;
    std::thread aborter([&] {
        std::this_thread::sleep_for(200ms);
        fetcher.Abort();
    });
    const auto started = std::chrono::steady_clock::now();
    const FetchResult page = fetcher.Download(m_server.WideUrl("/stall"));
    aborter.join();
    EXPECT_EQ(page.ending, TransferEnding::Aborted);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(fetcher.Download(m_server.WideUrl("/first")).ending, TransferEnding::Aborted);
    fetcher.ResetAbort();
    EXPECT_EQ(fetcher.Download(m_server.WideUrl("/first")).ending, TransferEnding::Complete);
}

// A name server that does not answer must not hold a stop either.
TEST(PageFetcher, AbortEndsALookUpThatDoesNotAnswer) {
    struct NameServer {
        std::promise<void> asked;
        std::promise<void> answer;
        std::atomic<bool> answered{false};
    };
    const auto names = std::make_shared<NameServer>();
    FetchLimits limits;
    // The lookup may outlive the test, so it owns what it touches.
    limits.resolve = [names](const std::string&) {
        names->asked.set_value();
        names->answer.get_future().wait_for(10s);
        names->answered = true;
        return std::vector<std::string>{"127.0.0.1"};
    };
    PageFetcher fetcher(limits);
    std::thread aborter([&] {
        names->asked.get_future().wait();
        fetcher.Abort();
    });
    const FetchResult page = fetcher.Download(L"http://slow-name.example/");
    const bool answered = names->answered;
    names->answer.set_value();
    aborter.join();
    EXPECT_EQ(page.ending, TransferEnding::Aborted);
    EXPECT_FALSE(answered) << "the download waited for the name server";
}

struct WaitingCase {
    const char* name;
    const char* sent; // what the server sends before it falls silent
};

class AbortWhileWaiting : public testing::TestWithParam<WaitingCase> {};

// Abort cuts the connection, which libcurl may read as the server ending
// the answer; the transfer must still end as aborted, or the cut page would
// be judged and stored.
TEST_P(AbortWhileWaiting, EndsTheTransferAsAborted) {
    std::promise<void> silent;
    RawTcpServer server([&](RawConnection& c) {
        const bool sent = c.ReadRequestHead() && c.Send(GetParam().sent);
        silent.set_value();
        if (sent)
            c.Hold(60s);
    });
    PageFetcher fetcher;
    std::thread aborter([&] {
        silent.get_future().wait();
        fetcher.Abort();
    });
    const FetchResult page = fetcher.Download(server.WideUrl("http", "/"));
    aborter.join();
    EXPECT_EQ(page.ending, TransferEnding::Aborted);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, AbortWhileWaiting,
    testing::Values(WaitingCase{"before_answering", ""},
                    // No length: the end of the connection is the end of the body.
                    WaitingCase{"body_until_the_connection_ends",
                                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                "Connection: close\r\n\r\n<p>"}),
    [](const testing::TestParamInfo<WaitingCase>& row) { return std::string(row.param.name); });

} // namespace

/*
 * Posts small JSON documents to a local server and reads the Result: the HTTP status when
 * delivered, a reason when not. The fixture sets up one receiver that stores what it was sent and
 * others that redirect, delay or never finish. The storing receiver runs on the server's thread,
 * so tests read its data through Received, under the same mutex. The failures are rows of a table
 * run through one test, each with an address and words its reason must contain.
 */
#include "engine/WebhookPoster.h"

#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Small limits, so that a receiver that misbehaves is cut in milliseconds.
FetchLimits TestLimits() {
    FetchLimits limits;
    // This is 65536 bytes, the number that the row answer_without_end expects in its reason.
    limits.maxBodyBytes = 64 * 1024;
    limits.stallTime = 500ms;
    limits.transferTime = 300ms;
    return limits;
}

class WebhookPoster : public testing::Test {
protected:
    WebhookPoster() {
        m_server.server().Post(
            "/ok", [this](const httplib::Request& request, httplib::Response& response) {
                const std::lock_guard lock(m_mutex);
                m_body = request.body;
                m_type = request.get_header_value("Content-Type");
                response.status = 204;
            });
        m_server.server().Post("/redirect", [](const httplib::Request&, httplib::Response& res) {
            // Status 307 asks the client to repeat the POST with its body. A poster that followed
            // it would reach /ok and report 204 instead of the failure expected here.
            res.set_redirect("/ok", 307);
        });
        m_server.server().Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Waits at most 500 times 10 ms, or 5 s, far beyond the limits above. m_release ends
            // the wait early so that the fixture is not held up.
            for (int i = 0; i < 500 && !m_release; ++i)
                std::this_thread::sleep_for(10ms);
            res.status = 200;
        });
        m_server.server().Post("/endless", [](const httplib::Request&, httplib::Response& res) {
            // A chunked answer announces no length, so the poster can notice the excess only by
            // counting. Four blocks of 16 KB just fill the limit and the fifth crosses it. The
            // loop ends when a write fails because the client has gone.
            res.set_chunked_content_provider("text/plain",
                                             [](std::size_t, httplib::DataSink& sink) {
                                                 const std::string block(16 * 1024, 'x');
                                                 while (sink.write(block.data(), block.size())) {
                                                 }
                                                 return false;
                                             });
        });
        m_server.Start();
    }
    // The destructor's body runs before the members are destroyed, so a waiting /slow handler is
    // released before the server goes down.
    ~WebhookPoster() override { m_release = true; }

    // What the receiver was sent, in the order of its fields.
    std::pair<std::string, std::string> Received() {
        const std::lock_guard lock(m_mutex);
        return {m_body, m_type};
    }

    LoopbackServer m_server;
    std::mutex m_mutex; // the server's thread writes what the test reads
    std::string m_body;
    std::string m_type;
    std::atomic<bool> m_release{false};
};

TEST_F(WebhookPoster, PostsTheDocumentAsJson) {
    const Result<long> result = CWebhookPoster(TestLimits()).Post(m_server.Url("/ok"), "{\"a\":1}");
    ASSERT_TRUE(result) << result.Reason();
    EXPECT_EQ(*result, 204);
    const auto [body, type] = Received();
    EXPECT_EQ(body, "{\"a\":1}");
    EXPECT_EQ(type, "application/json");
}

// Each way a receiver can fail the post, and the words that say so.
struct FailureCase {
    const char* name;
    std::string path; // on the test server; a whole address when it has a scheme
    // Searched for inside the reason. "imed out" lacks its first letter so that it matches with a
    // capital or a small t.
    const char* problem;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WebhookPosterFailure : public WebhookPoster,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(WebhookPosterFailure, IsNotDeliveredAndSaysWhy) {
    const FailureCase& c = GetParam();
    const std::string url = c.path.find("://") == std::string::npos ? m_server.Url(c.path) : c.path;
    const auto started = std::chrono::steady_clock::now();
    const Result<long> result = CWebhookPoster(TestLimits()).Post(url, "{}");
    EXPECT_FALSE(result);
    EXPECT_NE(result.Reason().find(c.problem), std::string::npos) << result.Reason();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "held beyond its limits";
}

// No handler exists for /missing, so the server library answers 404 by itself.
INSTANTIATE_TEST_SUITE_P(
    Receivers, WebhookPosterFailure,
    testing::Values(FailureCase{"server_error", "/missing", "HTTP 404"},
                    FailureCase{"redirect_not_followed", "/redirect", "HTTP 307"},
                    FailureCase{"answer_never_comes", "/slow", "imed out"},
                    FailureCase{"answer_without_end", "/endless", "longer than 65536 bytes"},
                    FailureCase{"file_scheme", "file:///etc/passwd", "not an http or https"},
                    FailureCase{"ftp_scheme", "ftp://127.0.0.1/x", "not an http or https"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

} // namespace

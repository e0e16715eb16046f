#include "engine/RenderProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawTcpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// Sends request to the proxy on 127.0.0.1:port and returns all it answers
// until it closes the connection (or stays silent for ten seconds).
std::string Exchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        pollfd ready = {fd, POLLIN, 0};
        char chunk[4096];
        ssize_t got = 0;
        while (::poll(&ready, 1, 10'000) > 0 && (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            answer.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// The proxy without a browser: what it forwards, and what it refuses. The
// rule of the test takes 127.0.0.1 for the internet and 127.0.0.2 for the
// user's own network, where a listener counts the connections it gets.
TEST(RenderProxy, ForwardsToTheInternetAndRefusesTheUsersNetwork) {
    LoopbackServer outside;
    // Shows what reached the server: the request's target and its
    // connection headers.
    outside.server().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(
            "target=" + request.target + " connection=" + request.get_header_value("Connection") +
                " proxy-connection=" + request.get_header_value("Proxy-Connection"),
            "text/plain");
    });
    outside.Start();
    RawTcpServer inside(
        [](RawConnection& connection) {
            if (connection.ReadRequestHead())
                connection.Send(
                    "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 6\r\n\r\ninside");
        },
        "127.0.0.2");
    const std::string outsideHost = "127.0.0.1:" + std::to_string(outside.port());
    const std::string insideHost = "127.0.0.2:" + std::to_string(inside.port());
    const std::string echo = "target=/echo?q=1 connection=close proxy-connection=";
    struct Case {
        const char* name;
        std::string listedPage;
        std::string request;
        std::string answerStart;
        std::string answerHas;
        bool reachesInside;
    };
    const Case cases[] = {
        {"plain request to the internet, forwarded in origin form to close", outside.Url("/"),
         "GET http://" + outsideHost + "/echo?q=1 HTTP/1.1\r\nHost: " + outsideHost +
             "\r\nProxy-Connection: keep-alive\r\n\r\n",
         "HTTP/1.1 200", echo, false},
        {"request without connection header is sent to close", outside.Url("/"),
         "GET http://" + outsideHost + "/echo?q=1 HTTP/1.1\r\nHost: " + outsideHost + "\r\n\r\n",
         "HTTP/1.1 200", echo, false},
        {"tunnel to the internet", outside.Url("/"),
         "CONNECT " + outsideHost + " HTTP/1.1\r\nHost: " + outsideHost +
             "\r\n\r\nGET /echo?q=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200", echo, false},
        {"plain request into the user's network", outside.Url("/"),
         "GET http://" + insideHost + "/ HTTP/1.1\r\nHost: " + insideHost + "\r\n\r\n",
         "HTTP/1.1 403", "", false},
        {"tunnel into the user's network", outside.Url("/"),
         "CONNECT " + insideHost + " HTTP/1.1\r\nHost: " + insideHost + "\r\n\r\n", "HTTP/1.1 403",
         "", false},
        {"before any page, the user's network is refused", "",
         "GET http://" + insideHost + "/ HTTP/1.1\r\nHost: " + insideHost + "\r\n\r\n",
         "HTTP/1.1 403", "", false},
        {"a page in the user's network reaches it", "http://" + insideHost + "/",
         "GET http://" + insideHost + "/ HTTP/1.1\r\nHost: " + insideHost + "\r\n\r\n",
         "HTTP/1.1 200", "200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ninside", true},
        {"request in origin form", outside.Url("/"),
         "GET / HTTP/1.1\r\nHost: " + insideHost + "\r\n\r\n", "HTTP/1.1 405", "", false},
        {"scheme other than http", outside.Url("/"),
         "GET ftp://" + insideHost + "/ HTTP/1.1\r\nHost: " + insideHost + "\r\n\r\n",
         "HTTP/1.1 405", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRenderProxy proxy([](const std::string& address) { return address != "127.0.0.1"; });
        const int port = proxy.Start();
        ASSERT_GT(port, 0);
        if (!c.listedPage.empty())
            proxy.BeginPage(c.listedPage);
        const int before = inside.Connections();
        const std::string answer = Exchange(port, c.request);
        EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << answer;
        EXPECT_NE(answer.find(c.answerHas), std::string::npos) << answer;
        EXPECT_EQ(inside.Connections() > before, c.reachesInside);
        EXPECT_EQ(proxy.Refused("http://" + insideHost + "/"), c.answerStart == "HTTP/1.1 403");
    }
}

} // namespace
